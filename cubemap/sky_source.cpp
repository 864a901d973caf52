/*
 * Reads a request into a Sky and renders that Sky as six faces or a panorama. readSky picks the
 * reader: a lone cube map file is taken apart here, other inputs are handed on. What the reader
 * records about the light (cleared pixels, negative values, average) lets eightBitLightOf build
 * the curve that the 8-bit renderers take. Faces are rendered in the viewer's order first and then
 * rearranged by reorderedFaces, while panoramas are sampled row by row in parallel.
 */
#include "cubemap/sky_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cubemap/cube_file.h"
#include "cubemap/input_picture.h"

namespace cubemap {
namespace {

double dot(Vec3 p, Vec3 q) { return p.x * q.x + p.y * q.y + p.z * q.z; }
Vec3 minus(Vec3 p, Vec3 q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
Vec3 centreOf(const FaceFrame& f) { return pointOf(f, 0.5, 0.5); }

FaceFrame frameOf(FaceOrder order, int face) {
    return order == FaceOrder::Viewer ? viewerFaceFrame(face) : crossFaceFrame(CubeFace(face));
}

bool sameDirection(Vec3 p, Vec3 q) {
    const Vec3 d = minus(p, q);
    // The squared distance, so points up to about 0.00003 apart count as one. This absorbs
    // rounding between two ways of computing a face's centre; centres of different cube faces lie
    // far beyond it.
    return dot(d, d) < 1e-9;
}

// A KTX2 or DDS cube map's first level.
SkyInput readCubeMapSky(const std::string& path, std::optional<Layout> layout, std::optional<int> faceSize) {
    if (layout) throw InputError(path + ": a cube map file has no layout to give; it holds six faces");
    CubeLevels cube;
    try {
        cube = readCubeFile(path);
    } catch (const picture::Error& error) {
        throw InputError(error.what());
    }
    // Checked before the loop below, which indexes level 0 and faces 0 to 5.
    if (cube.levels() < 1 || cube.faces() != 6)
        throw InputError(path + ": not a cube map (it holds " + std::to_string(cube.faces()) + " face)");
    SkyInput input;
    input.form = SkyForm::CubeFile;
    input.highDynamicRange = cube.highDynamicRange();
    std::array<FloatImage, 6> faces;
    for (int f = 0; f < 6; ++f) {
        if (input.highDynamicRange) {
            faces[f] = std::move(cube.linear[0][size_t(f)]);
            hdr::NegativeValues negatives;
            try {
                input.clearedPixels += hdr::clearInvalid(faces[f], &negatives);
            } catch (const hdr::Error& error) {
                throw InputError(path + ": " + error.what());
            }
            input.negatives.pixels += negatives.pixels;
            // The lowest over all six faces, since eightBitLightOf judges from this one number
            // whether the negative pixels deserve a warning.
            input.negatives.lowest = std::min(input.negatives.lowest, negatives.lowest);
            // Added only after clearInvalid, so that no NaN or infinite value spoils the average
            // behind the automatic exposure.
            input.average.add(faces[f], SolidAngle::CubeFace);
        } else {
            const picture::Picture& face = cube.eightBit[0][size_t(f)];
            faces[f] = FloatImage::uninitialised(face.width, face.height);
            for (size_t i = 0; i < face.rgb.size(); ++i) faces[f].rgb[i] = face.rgb[i] / 255.0f;
        }
    }
    // The faces have been moved or converted out, so the remaining levels and 8-bit pictures are
    // released before the sky is built.
    cube = {};
    // Read before the faces are moved into the sky on the next line.
    input.faceSize = faceSize.value_or(faces[0].width);
    input.sky = std::make_unique<CubeSky>(std::move(faces), input.faceSize);
    return input;
}

} // namespace

SkyInput readSky(const SkyRequest& request) {
    // Viewer faces take precedence: inputs and layout are then not looked at.
    if (request.viewerFaces) return readViewerFacePictures(*request.viewerFaces, request.faceSize);
    if (request.inputs.size() == 1 && isCubeFile(request.inputs[0]))
        return readCubeMapSky(request.inputs[0], request.layout, request.faceSize);
    return readPictureSky(request.inputs, request.layout, request.faceSize, request.facesAhead);
}

EightBitLight eightBitLightOf(const SkyInput& input, std::optional<double> exposure, std::optional<Tone> tone,
                              const EightBitCurve& eightBitCurve) {
    // Starts from the caller's curve and the full count of cleared pixels. An 8-bit sky returns
    // just that; for a high-dynamic-range sky the curve is replaced below.
    EightBitLight light{eightBitCurve, {}, {}, input.clearedPixels};
    if (!input.highDynamicRange) {
        if (exposure || tone)
            throw InputError(
                "--exposure and --tone are for high-dynamic-range pictures (.hdr, .exr); "
                "these have 8 bits a channel");
        return light;
    }
    ToneSettings settings;
    settings.exposure = exposure ? *exposure : automaticExposure(input.average);
    if (std::abs(settings.exposure) > kLargestExposure) {
        // A picture of almost no light (or of blinding light) would get an
        // exposure no one could give with --exposure.
        light.automaticExposure = settings.exposure;
        settings.exposure = std::clamp(settings.exposure, -kLargestExposure, kLargestExposure);
    }
    settings.tone = tone.value_or(Tone::Filmic);
    // Set after the clamping, so it reports the exposure the curve is really built with.
    light.exposure = settings.exposure;
    // Values a little below 0, as lossy compression leaves them, are not
    // worth a warning when even the lowest would give at most one level.
    if (input.negatives.pixels > 0 && toneMapValue(-input.negatives.lowest, settings) <= 1)
        light.clearedPixels -= input.negatives.pixels;
    light.curve = toneCurve(settings);
    return light;
}

FaceFrame crossFaceFrame(CubeFace f) {
    // (a, b) = (-1, 1) is the picture's bottom-left corner.
    const Vec3 bottomLeft = crossFaceDirection(f, -1, 1);
    return {bottomLeft, minus(crossFaceDirection(f, 1, 1), bottomLeft),
            minus(crossFaceDirection(f, -1, -1), bottomLeft)};
}

// Pairs faces by the direction of their centres, then finds each target pixel's centre on the
// source face's plane and copies the one pixel lying there. Faces must be square and both orders'
// planes must lie on the same cube, or centres would not match.
template <class Image>
std::array<Image, 6> reorderedFaces(std::array<Image, 6> faces, FaceOrder from, FaceOrder to) {
    if (from == to) return faces;
    std::array<Image, 6> out;
    for (int k = 0; k < 6; ++k) {
        const FaceFrame target = frameOf(to, k);
        // Ends at 5 without testing it: when the first five do not match, the last face is the one
        // left.
        int j = 0;
        while (j < 5 && !sameDirection(centreOf(frameOf(from, j)), centreOf(target))) ++j;
        const FaceFrame source = frameOf(from, j);
        Image& in = faces[size_t(j)];
        const int n = in.width;
        Image moved(n, n);
        // Dividing by the squared length makes s and t run from 0 to 1 whatever the edge's length:
        // for an edge of length 2, its far end gives a dot product of 4, and 4 / 4 = 1.
        const double alongLength = dot(source.along, source.along), upLength = dot(source.up, source.up);
        for (int row = 0; row < n; ++row)
            for (int column = 0; column < n; ++column) {
                const Vec3 p = minus(pointOf(target, (column + 0.5) / n, 1 - (row + 0.5) / n), source.origin);
                const double s = dot(p, source.along) / alongLength, t = dot(p, source.up) / upLength;
                // The inverse of (column + 0.5) / n. With n = 4 and a source lying half a turn
                // round, column 0 has its centre at s = 0.875, and 0.875 * 4 - 0.5 = 3. Rounding
                // matters: truncation would turn 2.9999 into 2.
                const int x = std::clamp(int(std::lround(s * n - 0.5)), 0, n - 1);
                const int y = std::clamp(int(std::lround((1 - t) * n - 0.5)), 0, n - 1);
                std::copy(in.at(x, y), in.at(x, y) + 3, moved.at(column, row));
            }
        in = {}; // each source face is moved once: freed as soon as it is
        out[size_t(k)] = std::move(moved);
    }
    return out;
}

// The template is defined in this source file, so other files can link only to the image types
// instantiated here.
template std::array<picture::Picture, 6> reorderedFaces(std::array<picture::Picture, 6>, FaceOrder, FaceOrder);
template std::array<picture::FloatImage, 6> reorderedFaces(std::array<picture::FloatImage, 6>, FaceOrder, FaceOrder);

std::array<picture::Picture, 6> renderFaces(const Sky& sky, int size, const EightBitCurve& curve, FaceOrder order,
                                            const Rotation& turn, std::array<picture::Picture, ViewerFaces> faces) {
    // The curve is applied before reordering, which is harmless because reordering only moves
    // whole pixels. For the viewer's order the faces come back untouched.
    return reorderedFaces(renderViewerFaces(sky, size, curve, std::move(faces), turn), FaceOrder::Viewer, order);
}

std::array<picture::FloatImage, 6> renderLinearFaces(const Sky& sky, int size, FaceOrder order, const Rotation& turn) {
    std::array<picture::FloatImage, 6> faces;
    for (int face = 0; face < ViewerFaces; ++face) renderViewerFace(sky, face, size, faces[size_t(face)], turn);
    return reorderedFaces(std::move(faces), FaceOrder::Viewer, order);
}

namespace {

// Row y of a panorama of width x height pixels, as linear floats.
void panoramaRow(const Sky& sky, int width, int height, int y, const Rotation& turn, float* rgb) {
    // Directions go through pixel centres: with height 4, row 0 is at v = 0.125. sample is told no
    // output size, so smoothing follows the face size the sky was built for, not this width.
    const double v = (y + 0.5) / height;
    for (int x = 0; x < width; ++x) sky.sample(turn(panoramaDirection((x + 0.5) / width, v)), rgb + size_t(x) * 3);
}

} // namespace

picture::Picture renderPanorama(const Sky& sky, int width, const EightBitCurve& curve, const Rotation& turn) {
    // A width of 1 would halve to 0 rows, hence the minimum.
    const int height = std::max(1, width / 2);
    picture::Picture out(width, height);
    parallelFor(height, [&](int y) {
        // One buffer per thread, reused from row to row; it is resized each time because the
        // thread may last have served another width.
        thread_local std::vector<float> linear;
        linear.resize(size_t(width) * 3);
        panoramaRow(sky, width, height, y, turn, linear.data());
        curve(linear.data(), out.at(0, y), size_t(width) * 3);
    });
    return out;
}

picture::FloatImage renderLinearPanorama(const Sky& sky, int width, const Rotation& turn) {
    const int height = std::max(1, width / 2);
    // May start uninitialised because every row is written in full below.
    picture::FloatImage out = picture::FloatImage::uninitialised(width, height);
    parallelFor(height, [&](int y) { panoramaRow(sky, width, height, y, turn, out.at(0, y)); });
    return out;
}

// All six faces must have the size of the first, which sets the tile grid. Pixels that no tile
// covers keep what the constructor gave them.
template <class Image>
Image assembledForm(const std::array<Image, 6>& faces, Layout layout) {
    const CubeForm* form = cubeFormOf(layout);
    const int n = faces[0].width;
    Image out(form->columns * n, form->rows * n);
    for (const Tile& tile : form->tiles) {
        const Image& face = faces[size_t(tile.face)];
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // A half turn reverses both axes: with n = 4, pixel (0, 0) of the tile takes (3,
                // 3) of the face.
                const auto* from = tile.halfTurn ? face.at(n - 1 - x, n - 1 - y) : face.at(x, y);
                std::copy(from, from + 3, out.at(tile.column * n + x, tile.row * n + y));
            }
    }
    return out;
}

template picture::Picture assembledForm(const std::array<picture::Picture, 6>&, Layout);
template picture::FloatImage assembledForm(const std::array<picture::FloatImage, 6>&, Layout);

} // namespace cubemap
