// Resampling a sky, given as a panorama or as six cross faces, onto the
// viewer's faces: bilinear lookups after a box prefilter wide enough that a
// face pixel averages all the source it covers, so nothing aliases.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "cube_faces.h"
#include "float_image.h"

namespace skybox {

using picture::FloatImage;

// Runs body(0) ... body(count - 1) on every core; returns when all are done.
void parallelFor(int count, const std::function<void(int)>& body);

// Averages each pixel over a box of width(row) pixels along its row
// (wrapping around when wrap, else the edge pixels extend), then over a box
// of columnWidth pixels down its column. Widths up to 1 change nothing.
void boxFilter(FloatImage& image, const std::function<double(int row)>& width, bool wrap, double columnWidth);

// The bilinear value at (x, y) in pixel units (pixel centres at whole
// numbers), columns wrapping around when wrap.
void bilinear(const FloatImage& image, double x, double y, bool wrap, float* rgb);

class Sky {
public:
    virtual ~Sky() = default;
    virtual void sample(Vec3 direction, float* rgb) const = 0;
};

// An equirectangular panorama, prefiltered along its rows for faces of
// faceSize pixels; down its columns each lookup averages a few samples.
class PanoramaSky : public Sky {
public:
    PanoramaSky(FloatImage panorama, int faceSize);
    void sample(Vec3 direction, float* rgb) const override;

private:
    FloatImage panorama_;
    std::vector<double> rowOffsets_; // where the samples of a lookup lie, in rows
};

// Six square faces, indexed by CubeFace, as they lie in the horizontal
// cross, prefiltered for faces of faceSize pixels.
class CubeSky : public Sky {
public:
    CubeSky(std::array<FloatImage, 6> faces, int faceSize);
    void sample(Vec3 direction, float* rgb) const override;

private:
    std::array<FloatImage, 6> faces_;
};

// The picture of viewer face `face` (0 to 5), into out, which it resizes to
// size x size pixels when it has another size.
void renderViewerFace(const Sky& sky, int face, int size, FloatImage& out);

// A face-sized tile of a picture, turned by 180 degrees when halfTurn.
FloatImage cutTile(const FloatImage& picture, int left, int top, int size, bool halfTurn);

} // namespace skybox
