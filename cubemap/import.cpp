#include "cubemap/import.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "cubemap/input_picture.h"
#include "cubemap/sky_source.h"
#include "pictures/picture_memory.h"

namespace cubemap {
namespace {

std::string sizeText(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

// What the inputs bring: their sky and, for high-dynamic-range light, the
// average the automatic exposure aims at.
using Source = SkyInput;

// A lone JPEG panorama's sky before its pixels are decoded, and the decoder
// that is to fill them.
struct StreamedPanorama {
    SkyInput input;
    std::unique_ptr<picture::JpegRowStream> stream;
    std::uint8_t* pixels = nullptr; // the sky's own
};

// A JPEG panorama's sky before its pixels are decoded, so its faces can be
// rendered as its rows arrive; nothing for any other picture.
std::optional<StreamedPanorama> streamedPanorama(const std::string& path, std::optional<Layout> layout,
                                                 std::optional<int> faceSize) {
    if (layout && *layout != Layout::Equirect) return std::nullopt;
    std::unique_ptr<picture::JpegRowStream> stream = openStreamedJpeg(path);
    if (!stream || layoutOfSize(stream->width(), stream->height()) != Layout::Equirect) return std::nullopt;
    const int size = faceSize ? *faceSize : panoramaFaceSize(stream->width());
    if (size > LargestFaceSize) return std::nullopt; // refused below, as for any picture
    EightBitImage image;
    image.width = stream->width();
    image.height = stream->height();
    image.pixels = AllocatePictureBytes(std::size_t(image.width) * image.height * 4);
    StreamedPanorama source;
    source.pixels = image.pixels.get();
    source.input.layout = Layout::Equirect;
    source.input.faceSize = size;
    source.input.inputWidth = image.width;
    source.input.sky = std::make_unique<EightBitPanoramaSky>(std::move(image), size, EightBitPanoramaSky::RowsToCome{});
    source.stream = std::move(stream);
    return source;
}

// The faces of a streamed panorama, rendered while a thread of their own
// decodes it; false when the decoding failed (or warned), and the picture
// is left to the other readers.
bool renderStreamed(StreamedPanorama& source, const EightBitCurve& curve,
                    std::array<picture::Picture, ViewerFaces>& faces) {
    auto& sky = static_cast<EightBitPanoramaSky&>(*source.input.sky);
    const int size = source.input.faceSize;
    ArrivingRows arriving;
    bool ok = false;
    const auto decode = [&] {
        // The workers are told of rows in bands of a 32nd of the picture
        // (128 rows of 4096): told of every few rows, each worker, being
        // faster than the decoder, waited for nearly every tile, and waking
        // it cost more than its wait. (Bands of 64 to 256 rows measured
        // alike.)
        const int height = source.stream->height(), band = std::max(16, height / 32);
        int done = 0, told = 0;
        ok = source.stream->decode(source.pixels, [&](int end) {
            sky.rowsArrived(done, end);
            done = end;
            if (end - told < band && end < height) return;
            arriving.arrived(end);
            told = end;
        });
        if (!ok) arriving.failed();
    };
    std::thread decoder;
    try {
        decoder = std::thread(decode);
    } catch (const std::system_error&) {
        decode(); // no thread to spare: decoded first, rendered after
    }
    try {
        faces = renderViewerFacesAsRowsArrive(sky, size, curve, arriving);
    } catch (...) {
        if (decoder.joinable()) decoder.join();
        throw;
    }
    if (decoder.joinable()) decoder.join();
    return ok;
}

// A one-picture form: the layout it has (or is said to have) and its sky.
Source skyOfPicture(const std::string& path, std::optional<Layout>& layout, std::optional<int>& faceSize,
                    bool facesAhead) {
    // While a panorama decodes, a thread of its own makes the six pictures
    // of its faces:
    // zero-filling 2048-pixel faces takes about 10 ms even on six cores,
    // time the decoding leaves free.
    Source source;
    const auto panoramaFaces = [&](int w, int h) -> std::optional<int> {
        const std::optional<Layout> fits = layoutOfSize(w, h);
        if (fits != Layout::Equirect || (layout && *layout != Layout::Equirect)) return std::nullopt;
        const int size = faceSize ? *faceSize : panoramaFaceSize(w);
        if (size > LargestFaceSize) return std::nullopt;
        if (!facesAhead) return size;
        try {
            source.blankFaces = std::async(std::launch::async, [size] {
                std::array<picture::Picture, ViewerFaces> faces;
                for (picture::Picture& face : faces) face = picture::Picture(size, size);
                return faces;
            });
        } catch (const std::system_error&) {
            // No thread to spare: the faces are made when they are rendered.
        }
        return size;
    };
    // Also asked by the high-dynamic-range readers once they know the size,
    // so a picture of no form is refused before its pixels are decoded.
    const auto checkForm = [&](int w, int h) {
        const std::optional<Layout> fits = layoutOfSize(w, h);
        if (!layout) {
            if (!fits)
                throw InputError(
                    path + ": " + sizeText(w, h) + " fits no form (2:1 panorama, 4:3 or 3:4 cross, 6:1 or 1:6 strip)",
                    "--layout");
        } else if (*layout == Layout::Faces) {
            throw InputError("--layout faces needs six face pictures");
        } else if (fits != layout) {
            throw InputError(path + ": " + sizeText(w, h) + " is not the size of a " + layoutName(*layout));
        }
    };
    InputPicture in = readInputPicture(path, panoramaFaces, checkForm);
    source.highDynamicRange = in.highDynamicRange;
    source.clearedPixels = in.clearedPixels;
    source.negatives = in.negatives;
    const int w = in.width(), h = in.height();
    checkForm(w, h);
    if (!layout) layout = layoutOfSize(w, h);
    if (*layout == Layout::Equirect) {
        source.inputWidth = w;
        if (!faceSize) faceSize = panoramaFaceSize(w);
        // Before the sky's prefilter changes the pixels.
        if (source.highDynamicRange) {
            source.average.add(in.image, SolidAngle::Equirectangular);
            source.sky = std::make_unique<PanoramaSky>(std::move(in.image), *faceSize);
        } else {
            source.sky = std::make_unique<EightBitPanoramaSky>(std::move(in.eightBit), *faceSize);
        }
        return source;
    }
    FloatImage picture = std::move(in.floats());
    const CubeForm& form = *cubeFormOf(*layout);
    const int tile = w / form.columns;
    std::array<FloatImage, 6> faces;
    for (const Tile& t : form.tiles) {
        faces[t.face] = cutTile(picture, t.column * tile, t.row * tile, tile, t.halfTurn);
        if (source.highDynamicRange) source.average.add(faces[t.face], SolidAngle::CubeFace);
    }
    picture = {};
    if (!faceSize) faceSize = tile;
    source.sky = std::make_unique<CubeSky>(std::move(faces), *faceSize);
    return source;
}

// Six face pictures, byFace in order (CubeFace order, or the viewer's,
// brought to CubeFace order as they are read).
Source skyOfFacePictures(const std::array<std::string, 6>& byFace, FaceOrder order, std::optional<int>& faceSize);

Source skyOfFaceFiles(const std::vector<std::string>& paths, std::optional<int>& faceSize) {
    std::array<std::string, 6> byFace;
    for (const std::string& path : paths) {
        const std::optional<NamedFace> named = faceOfFileName(path);
        if (!named)
            throw InputError(path +
                             ": the name does not end in a face word (px/nx/py/ny/pz/nz, "
                             "posx/negx/..., right/left/top/bottom/front/back)");
        if (!byFace[named->face].empty()) throw InputError(path + " and " + byFace[named->face] + " are the same face");
        byFace[named->face] = path;
    }
    return skyOfFacePictures(byFace, FaceOrder::Cube, faceSize);
}

Source skyOfFacePictures(const std::array<std::string, 6>& byFace, FaceOrder order, std::optional<int>& faceSize) {
    Source source;
    std::array<FloatImage, 6> faces;
    for (int f = 0; f < 6; ++f) {
        InputPicture in = readInputPicture(byFace[f]);
        if (f > 0 && in.highDynamicRange != source.highDynamicRange)
            throw InputError(byFace[f] + " and " + byFace[0] + ": high-dynamic-range and 8-bit faces cannot be mixed");
        source.highDynamicRange = in.highDynamicRange;
        source.clearedPixels += in.clearedPixels;
        source.negatives.pixels += in.negatives.pixels;
        source.negatives.lowest = std::min(source.negatives.lowest, in.negatives.lowest);
        faces[f] = std::move(in.floats());
        if (faces[f].width != faces[f].height)
            throw InputError(byFace[f] + ": " + sizeText(faces[f].width, faces[f].height) + " is not square");
        if (faces[f].width != faces[0].width)
            throw InputError(byFace[f] + ": " + sizeText(faces[f].width, faces[f].height) + ", but " + byFace[0] +
                             " is " + sizeText(faces[0].width, faces[0].height));
        if (source.highDynamicRange) source.average.add(faces[f], SolidAngle::CubeFace);
    }
    if (!faceSize) faceSize = faces[0].width;
    source.sky = std::make_unique<CubeSky>(reorderedFaces(std::move(faces), order, FaceOrder::Cube), *faceSize);
    return source;
}

} // namespace

int panoramaFaceSize(int panoramaWidth) {
    const double quarter = panoramaWidth / 4.0;
    int size = 1;
    while (size * 2 <= quarter) size *= 2;
    const int nearest = quarter - size < size * 2 - quarter ? size : size * 2;
    return std::min(nearest, LargestFaceSize);
}

SkyInput readPictureSky(const std::vector<std::string>& inputs, std::optional<Layout> layout,
                        std::optional<int> faceSize, bool facesAhead) {
    Source source;
    if (inputs.size() == 6) {
        if (layout && *layout != Layout::Faces)
            throw InputError(std::string("--layout ") + layoutName(*layout) + " needs one picture");
        layout = Layout::Faces;
        source = skyOfFaceFiles(inputs, faceSize);
        source.form = SkyForm::FaceFiles;
    } else if (inputs.size() == 1) {
        source = skyOfPicture(inputs[0], layout, faceSize, facesAhead);
    } else {
        throw InputError("give one picture (panorama, cross or strip) or six face pictures, not " +
                         std::to_string(inputs.size()));
    }
    source.layout = *layout;
    source.faceSize = *faceSize;
    return source;
}

SkyInput readViewerFacePictures(const std::array<std::string, ViewerFaces>& files, std::optional<int> faceSize) {
    Source source = skyOfFacePictures(files, FaceOrder::Viewer, faceSize);
    source.form = SkyForm::Catalogue;
    source.faceSize = *faceSize;
    return source;
}

ImportedSkybox importSkybox(const ImportRequest& request) {
    // A lone JPEG panorama is decoded once, on a thread of its own, while its
    // faces are rendered from the rows that have arrived.
    if (request.inputs.size() == 1)
        if (std::optional<StreamedPanorama> streamed =
                streamedPanorama(request.inputs[0], request.layout, request.faceSize)) {
            const EightBitLight light = eightBitLightOf(streamed->input, request.exposure, request.tone, request.curve);
            ImportedSkybox out{Layout::Equirect, {}, light.exposure, light.clearedPixels, light.automaticExposure};
            if (renderStreamed(*streamed, light.curve, out.faces)) return out;
            // What the single decoder would not take, the others read (or
            // refuse, in their words).
        }
    SkyInput source = readSky({request.inputs, std::nullopt, request.layout, request.faceSize, true});
    if (source.faceSize > LargestFaceSize)
        throw InputError("faces of " + std::to_string(source.faceSize) + " pixels are larger than " +
                             std::to_string(LargestFaceSize),
                         "--size");
    const EightBitLight light = eightBitLightOf(source, request.exposure, request.tone, request.curve);
    ImportedSkybox out{source.layout, {}, light.exposure, light.clearedPixels, light.automaticExposure};
    out.faces = renderViewerFaces(
        *source.sky, source.faceSize, light.curve,
        source.blankFaces.valid() ? source.blankFaces.get() : std::array<picture::Picture, ViewerFaces>{});
    return out;
}

std::string defaultSkyboxName(const std::vector<std::string>& inputs) {
    if (inputs.empty()) return {};
    if (inputs.size() == 1) return fileStem(inputs[0]);
    const std::optional<NamedFace> named = faceOfFileName(inputs[0]);
    std::string stem = named ? named->stem : fileStem(inputs[0]);
    while (!stem.empty() && std::string_view("_-. ").find(stem.back()) != std::string_view::npos) stem.pop_back();
    if (!stem.empty()) return stem;
    // Files named just px.jpg, ...: the folder they lie in.
    const std::string& path = inputs[0];
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    return fileStem(path.substr(0, slash) + ".");
}

} // namespace cubemap
