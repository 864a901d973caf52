// A skybox on disk as the viewer reads it: six pictures NAME + a face suffix
// of one scheme + a face extension, found letter case aside. The viewer,
// the catalogue, skyboximport and skyboxgen all name faces through here.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cubemap/face_table.h"

namespace cubemap {

// Extensions of face pictures, in the order the viewer tries them.
inline constexpr std::array<std::string_view, 4> FaceExtensions{".jpg", ".bmp", ".png", ".tga"};

// Is extension (with its dot) one of them, letter case aside?
bool IsFaceExtensionNoCase(const std::string& extension);

// Does fileName carry the front suffix of either scheme anywhere in it,
// letter case aside? That is what makes a picture list a skybox.
bool HasFrontMarkNoCase(const std::string& fileName);

// Names of folder's entries the viewer could take for a face of the skybox
// name: either scheme, any face extension, letter case aside, of any kind
// (links and folders too, since they shadow a face all the same).
std::vector<std::string> SkyboxEntries(const std::filesystem::path& folder, const std::string& name);

// Names of folder's entries that begin with prefix, letter case aside, in
// the order the folder lists them.
std::vector<std::string> EntriesStartingNoCase(const std::filesystem::path& folder, const std::string& prefix);

} // namespace cubemap
