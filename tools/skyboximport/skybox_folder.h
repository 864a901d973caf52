// Writing one skybox into a Skyboxes folder the way the viewer reads it: six
// pictures named after the skybox with the long face suffixes, all in place
// or none.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "cube_faces.h"
#include "picture.h"

namespace skybox {

struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Empty when the name can be a skybox's inside its folder; else why not.
std::string skyboxNameProblem(const std::string& name);

// Extensions the viewer reads, in the order it tries them.
constexpr const char* FaceExtensions[] = {"jpg", "bmp", "png", "tga"};
bool isFaceExtension(const std::string& extension);

// Entries of folder that the viewer would load for a skybox of that name
// (either suffix scheme, any face extension, letter case aside).
std::vector<std::string> existingSkyboxFiles(const std::string& folder, const std::string& name);

// Writes faces (in the viewer's order) as folder/NAME_Back.EXT ... into a
// temporary folder inside folder, then moves them into place; with replace,
// the skybox's existing files go first so none of them can shadow a new
// face. Throws OutputError and leaves the folder as it was on failure.
void writeSkybox(const std::string& folder, const std::string& name, const std::string& extension,
                 const std::array<picture::Picture, ViewerFaces>& faces, bool replace);

} // namespace skybox
