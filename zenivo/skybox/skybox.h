// The skybox: six face pictures, two naming schemes, and the display list
// that draws the textured cube around the eye.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <GL/gl.h>

#include "cubemap/face_table.h"
#include "gl_bmp.h"
#include "platform.h"

namespace zenivo {

// The cube as data is the cube map's; the viewer names it as its own.
using cubemap::FaceCorner;
using cubemap::FaceCorners;
using cubemap::FaceCount;
using cubemap::FaceSuffixTable;
using cubemap::FrontFace;
using cubemap::LongFaceSuffixes;
using cubemap::ShortFaceSuffixes;
using cubemap::SkyboxHalfSize;

// Created on first use, reused by later loads, destroyed when a load is
// abandoned.
extern std::array<std::unique_ptr<TGLBMP>, FaceCount> SkyboxFaces;
extern FaceSuffixTable FaceSuffixes;
// The low 8 bits of the system's default language; 7 is German.
extern uint16_t SystemLanguage;

// How a load reads the faces and makes their mipmaps. The defaults are the
// viewer's: the six faces decoded at once, the box filter's levels.
struct LoadOptions {
    // Faces read one after another on the GUI thread, as the reference that
    // benchmarks and tests hold the concurrent load to.
    bool serialFaces = false;
    MipmapMaker mipmaps = MipmapMaker::BoxFilter;
};

// The reference load: serial faces, every level made by GLU.
inline constexpr LoadOptions SerialLoadOptions{.serialFaces = true, .mipmaps = MipmapMaker::Glu};

// basePath is "Skyboxes/NAME", as the face messages name it; the pictures
// are read from folder, the Skyboxes entry as the catalogue scan found it.
// Returns the new display list, or 0 when the user abandoned the load or no
// list could be made. Faces that fail ask the user through boxes (OK goes
// on, Cancel abandons).
GLuint LoadSkybox(const std::string& basePath, const std::filesystem::path& folder, platform::MessageBoxes& boxes,
                  const LoadOptions& options = {});
// The six faces of one picture the importer reads (a panorama, cross or
// strip; high dynamic range tone-mapped with its defaults), converted in
// memory with nothing written, then made textures as face files are. When
// the picture cannot be read, one question names it with the reason (OK
// goes on with no face bound, Cancel abandons the load and returns 0).
GLuint LoadSkyboxFile(const std::string& file, platform::MessageBoxes& boxes, const LoadOptions& options = {});
GLuint CompileSkyboxList(float width, float height, float depth);
void FreeSkyboxFaces();

// The existing file basePath + suffix + one of ".jpg", ".bmp", ".png",
// ".tga" (tried in that order, letter case aside), or empty.
std::string FindFacePicture(const std::string& pathWithoutExtension);
std::string FaceErrorText(const std::string& pathWithoutExtension, int language);
// The question for a picture file that could not be read, with the reason.
std::string FileErrorText(const std::string& file, const std::string& reason, int language);

} // namespace zenivo
