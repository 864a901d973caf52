/*
 * Turns the viewer's argument into a sorted list of skybox names. ScanSkyboxes finds the folder,
 * passes each entry through SkyboxNameOf and hands the names that come back to the catalogue,
 * while ListPictureFile fills the same catalogue from a single picture. ClassifyArgument tells the
 * two kinds of argument apart and words the refusal when neither fits.
 */
#include "catalogue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "cubemap/import.h"
#include "cubemap/input_picture.h"
#include "cubemap/skybox_names.h"
#include "entry_lookup.h"
#include "regular_file.h"

namespace zenivo {

namespace fs = std::filesystem;

std::optional<std::string> SkyboxNameOf(const std::string& fileName, bool isFolder) {
    if (isFolder) return std::nullopt;
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    if (!cubemap::IsFaceExtensionNoCase(fileName.substr(dot)) || !cubemap::HasFrontMarkNoCase(fileName))
        return std::nullopt;
    size_t underscore = fileName.rfind('_');
    // The last underscore ends the name, so "My_Sky_Front.tga" gives "My_Sky"; one at position 0
    // would leave an empty name.
    if (underscore == 0 || underscore == std::string::npos) return std::nullopt;
    return fileName.substr(0, underscore);
}

void SkyboxCatalogue::Add(const std::string& name) {
    // names_ stays sorted by this same comparison, so an equal entry can only stand at the
    // position found.
    auto at = std::lower_bound(names_.begin(), names_.end(), name,
                               [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    if (at != names_.end() && CompareNoCase(*at, name) == 0) return;
    names_.insert(at, name);
}

int WrappedIndex(int index, int n) {
    // Any index, however far below 0, lands in 0 to n - 1.
    return ((index % n) + n) % n;
}

ScanResult ScanSkyboxes(const fs::path& folder, SkyboxCatalogue& catalogue, fs::path& skyboxFolder) {
    skyboxFolder = FindEntryNoCase(folder, "Skyboxes", {EntryKind::Folder, EntryKind::File});
    if (skyboxFolder.empty()) return ScanResult::NoFolder;
    // Cleared only once the entry is found: after NoFolder the catalogue keeps its former names.
    catalogue.Clear();
    std::error_code error;
    // An error ends the loop without an exception, and names added before it stay.
    for (fs::directory_iterator it(skyboxFolder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        bool isFolder = it->is_directory(kindError);
        if (auto name = SkyboxNameOf(it->path().filename().string(), isFolder)) catalogue.Add(*name);
    }
    return catalogue.Count() == 0 ? ScanResult::NoPictures : ScanResult::Found;
}

void ListPictureFile(const fs::path& file, SkyboxCatalogue& catalogue) {
    catalogue.Clear();
    catalogue.Add(cubemap::defaultSkyboxName({file.string()}));
}

ViewerArgument ClassifyArgument(const fs::path& argument) {
    using Kind = ViewerArgument::Kind;
    std::error_code error;
    // Asked first, so a folder called "folder.jpg" counts as a folder, not a picture.
    if (fs::is_directory(argument, error)) return {Kind::Folder, {}};
    const std::string path = argument.string();
    if (cubemap::isInputPictureFile(path)) {
        if (fileKind(path.c_str()) != FileKind::Regular) return {Kind::Refused, fileKindReason(path.c_str())};
        // Opened once here, so a file that cannot be read is told on the
        // command line, as a wrong folder is, not in a window.
        std::FILE* file = openRegularFile(path.c_str());
        if (!file) return {Kind::Refused, std::string("cannot be read: ") + std::strerror(errno)};
        std::fclose(file);
        return {Kind::Picture, {}};
    }
    return {Kind::Refused, fs::exists(argument, error) ? "not a folder" : "no such folder"};
}

} // namespace zenivo
