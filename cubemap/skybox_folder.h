// Writing one skybox into a Skyboxes folder the way the viewer reads it: six
// pictures named after the skybox with the long face suffixes, all in place
// or none.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cubemap/cube_faces.h"
#include "pictures/picture.h"

namespace cubemap {

struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The name is taken: a skybox of that name is there, or another import is
// writing one, and replacing was not asked for.
struct SkyboxExists : OutputError {
    using OutputError::OutputError;
};

// A failure after which the folder could not be put back as it was.
struct PartlyWritten : OutputError {
    using OutputError::OutputError;
};

// Empty when the name can be a skybox's inside its folder; else why not.
std::string skyboxNameProblem(const std::string& name);

// Is extension (without its dot, as --format takes it) one the viewer reads?
bool isFaceExtension(const std::string& extension);

// Entries of folder that the viewer would load for a skybox of that name
// (either suffix scheme, any face extension, letter case aside).
std::vector<std::string> existingSkyboxFiles(const std::string& folder, const std::string& name);

// The six files the viewer shows for the skybox name in folder, in its
// order: the long suffixes when its front is there, else the short ones;
// each face the file the viewer would load. Empty when the skybox is not
// there whole; missing then names a face that is not.
std::optional<std::array<std::string, ViewerFaces>> skyboxFaceFiles(const std::string& folder, const std::string& name,
                                                                    std::string* missing = nullptr);

// Removes what imports that died left in folder: their temporary folders
// (named .skyboximport-PID-XXXXXX, locked for the life of their run) and
// their name locks. Never a live run's, never through a symbolic link.
void removeDeadImports(const std::string& folder);

// Writes faces (in the viewer's order) as folder/NAME_Back.EXT ... into a
// temporary folder inside folder, then moves them into place, the front
// last, since the front is what lists a skybox. Without replace the names
// are claimed exclusively (SkyboxExists when taken). With replace the
// skybox's other files (other extensions, cases or the short suffixes) are
// moved aside so none can shadow a new face, and while the old faces are
// moved the viewer sees them under the short suffixes (hard links, or
// copies in folders without them), so a
// run killed at any point leaves the old skybox or the new one, whole.
// Throws OutputError and puts the folder back as it was on failure.
void writeSkybox(const std::string& folder, const std::string& name, const std::string& extension,
                 const std::array<picture::Picture, ViewerFaces>& faces, bool replace);

} // namespace cubemap
