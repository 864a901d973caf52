// Any sky a user has, read into one linear Sky, and that Sky rendered into
// what a program needs: faces of any size (8-bit or linear, in the viewer's
// order or in cube-map order), or an equirectangular panorama. The importer,
// the converter and the viewer's single-file mode all read through here.
//
// The inputs a sky is read from:
//   - one picture: a 2:1 panorama, a 4:3 or 3:4 cross, a 6:1 or 1:6 strip
//     (JPEG, PNG, BMP, TGA, Radiance .hdr or OpenEXR .exr);
//   - six face pictures named ...px/nx/..., ...posx/negx/... or
//     ...right/left/top/bottom/front/back;
//   - one KTX2 or DDS cube map (its first level);
//   - a skybox of the viewer's catalogue: its six files (skyboxFaceFiles of
//     skybox_folder.h), upright as the viewer shows them.
#pragma once

#include <array>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cubemap/eight_bit.h"
#include "cubemap/layouts.h"
#include "cubemap/resample.h"
#include "cubemap/rotation.h"
#include "cubemap/tone.h"
#include "pictures/float_image.h"
#include "pictures/hdr.h"
#include "pictures/picture.h"

namespace cubemap {

// Where a sky came from, for messages.
enum class SkyForm { Picture, FaceFiles, CubeFile, Catalogue };

struct SkyRequest {
    // One picture or cube file, or six face pictures.
    std::vector<std::string> inputs;
    // Six face pictures in the viewer's order (Back, Front, Base, Top, Left,
    // Right), standing upright as the viewer shows them, in place of inputs.
    std::optional<std::array<std::string, ViewerFaces>> viewerFaces;
    std::optional<Layout> layout; // of a one-picture input; detected when not given
    // The faces the sky is to be rendered at, so it is prefiltered for them
    // (a panorama of width N: N / 4). The input's own when not given.
    std::optional<int> faceSize;
    // Whether a panorama's reading makes the viewer's six face pictures
    // ahead (blankFaces), for 8-bit faces in the viewer's order to come.
    bool facesAhead = true;
};

struct SkyInput {
    std::unique_ptr<Sky> sky;
    SkyForm form = SkyForm::Picture;
    Layout layout = Layout::Faces; // of a picture input; Faces for the others
    int faceSize = 0;              // as asked, or the input's own
    std::optional<int> inputWidth; // a panorama input's width
    bool highDynamicRange = false; // linear light beyond 1, to be tone mapped for 8 bits
    std::size_t clearedPixels = 0; // input pixels that held NaN, infinite or negative values
    hdr::NegativeValues negatives; // those of them that held only negative values
    LogAverage average;            // of a high-dynamic-range sky's light, for the automatic exposure
    // The viewer's six face pictures of faceSize pixels, made ahead while a
    // panorama decoded; for renderViewerFaces.
    std::future<std::array<picture::Picture, ViewerFaces>> blankFaces;
};

// Reads the sky of a request. Throws InputError naming the file when the
// inputs fit no form or cannot be read.
SkyInput readSky(const SkyRequest& request);

// The one-picture and face-picture forms only (what readSky hands on for
// them); faceSize as in SkyRequest, set to the input's own when not given.
SkyInput readPictureSky(const std::vector<std::string>& inputs, std::optional<Layout> layout,
                        std::optional<int> faceSize, bool facesAhead = true);

// Six face pictures in the viewer's order, upright as it shows them.
SkyInput readViewerFacePictures(const std::array<std::string, ViewerFaces>& files, std::optional<int> faceSize);

// How a sky's light becomes 8-bit values: for a high-dynamic-range sky
// exposure (automatic when not given, kept within kLargestExposure), the
// tone curve (filmic when not given) and sRGB; for an 8-bit sky the curve
// given, and exposure or tone refused.
struct EightBitLight {
    EightBitCurve curve;
    std::optional<double> exposure;          // the one used, for high-dynamic-range skies
    std::optional<double> automaticExposure; // when it lay beyond the limit and was clamped
    std::size_t clearedPixels = 0;           // those worth a warning
};
EightBitLight eightBitLightOf(const SkyInput& input, std::optional<double> exposure, std::optional<Tone> tone,
                              const EightBitCurve& eightBitCurve = roundAndClampValues);

// The orders six faces can come in: the viewer's (each upright as it
// shows it), or CubeFace order (+X, -X, +Y, -Y, +Z, -Z), each as it lies in
// the horizontal cross, as strips and cube-map files keep them.
enum class FaceOrder { Viewer, Cube };

// The plane of cube face f as it lies in the horizontal cross (s from the
// picture's left edge, t from its bottom edge).
FaceFrame crossFaceFrame(CubeFace f);

// Six square faces of one size from one order into the other: the same
// pixels, moved and turned, nothing resampled.
template <class Image>
std::array<Image, 6> reorderedFaces(std::array<Image, 6> faces, FaceOrder from, FaceOrder to);

// Six faces of size x size pixels, the sky turned by turn, in one
// resampling step each; 8-bit faces into the pictures of faces that have
// that size already (SkyInput's blankFaces, say).
std::array<picture::Picture, 6> renderFaces(const Sky& sky, int size, const EightBitCurve& curve, FaceOrder order,
                                            const Rotation& turn = {},
                                            std::array<picture::Picture, ViewerFaces> faces = {});
std::array<picture::FloatImage, 6> renderLinearFaces(const Sky& sky, int size, FaceOrder order,
                                                     const Rotation& turn = {});

// An equirectangular panorama of width x width / 2 pixels (the middle
// column looking ahead, +Z), the sky turned by turn.
picture::Picture renderPanorama(const Sky& sky, int width, const EightBitCurve& curve, const Rotation& turn = {});
picture::FloatImage renderLinearPanorama(const Sky& sky, int width, const Rotation& turn = {});

// A picture of a one-picture cube form (cross or strip) from faces in
// CubeFace order, the space around a cross black; and its size for faces
// of size pixels.
template <class Image>
Image assembledForm(const std::array<Image, 6>& faces, Layout layout);

} // namespace cubemap
