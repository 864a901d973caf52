// The skybox catalogue: the names found in the Skyboxes folder, sorted and
// compared without regard to letter case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "entry_lookup.h"

namespace zenivo {

// The skybox a folder entry names (a skybox is named after its front
// picture), or nothing.
std::optional<std::string> SkyboxNameOf(const std::string& fileName, bool isFolder);

// Case-insensitive order; an entry equal to one already held is ignored, so
// the first spelling stays.
class SkyboxCatalogue {
public:
    void Clear() { names_.clear(); }
    void Add(const std::string& name);
    int Count() const { return static_cast<int>(names_.size()); }
    const std::string& operator[](int index) const { return names_[static_cast<size_t>(index)]; }
    const std::vector<std::string>& Names() const { return names_; }

private:
    std::vector<std::string> names_;
};

// Negative or not below n (n > 0): (index + n) remainder n, truncating.
int WrappedIndex(int index, int n);

enum class ScanResult { Found, NoFolder, NoPictures };

// Fills the catalogue from the "Skyboxes" entry of folder (letter case aside:
// a folder spelt so first, then any folder, then a file); tells which of the
// three outcomes it met. skyboxFolder receives the entry as found, the one
// the faces are then loaded from.
ScanResult ScanSkyboxes(const std::filesystem::path& folder, SkyboxCatalogue& catalogue,
                        std::filesystem::path& skyboxFolder);

// The catalogue of one picture shown alone: its one entry, the name the
// importer would give the skybox (the file's name without its extension).
void ListPictureFile(const std::filesystem::path& file, SkyboxCatalogue& catalogue);

// What the viewer's argument names: a folder whose Skyboxes are listed, a
// picture the importer reads, shown alone, or neither, with why not.
struct ViewerArgument {
    enum class Kind { Folder, Picture, Refused } kind;
    std::string refusal; // for Refused: "no such folder", "not a folder", ...
};
ViewerArgument ClassifyArgument(const std::filesystem::path& argument);

} // namespace zenivo
