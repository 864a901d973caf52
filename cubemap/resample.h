// Resampling a sky, given as a panorama or as six cross faces, onto the
// viewer's faces: each face pixel averages all the source it covers, so
// nothing aliases.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <atomic>
#include <mutex>
#include <type_traits>
#include <vector>

#include "cubemap/cube_faces.h"
#include "cubemap/eight_bit.h"
#include "cubemap/rotation.h"
#include "pictures/eight_bit_image.h"
#include "pictures/float_image.h"
#include "pictures/picture.h"

namespace cubemap {

using picture::FloatImage;

// Sampled as it is (value / 255), so a panorama needs no floating-point copy.
using picture::EightBitImage;

// The picture as linear floats (value / 255), top row first.
FloatImage floatImageOf(const EightBitImage& image);

// Runs body(0) ... body(count - 1) on every core (but spare of them);
// returns when all are done.
void parallelFor(int count, const std::function<void(int)>& body, int spare = 0);

// Averages each pixel over a box of width(row) pixels along its row
// (wrapping around when wrap, else the edge pixels extend), then over a box
// of columnWidth pixels down its column. Widths up to 1 change nothing.
void boxFilter(FloatImage& image, const std::function<double(int row)>& width, bool wrap, double columnWidth);

// The bilinear value at (x, y) in pixel units (pixel centres at whole
// numbers), columns wrapping around when wrap; 8-bit pictures as value / 255.
template <class Image>
void bilinear(const Image& image, double x, double y, bool wrap, float* rgb);

class Sky {
public:
    virtual ~Sky() = default;
    virtual void sample(Vec3 direction, float* rgb) const = 0;
    // Pixels first to first + count - 1 of a row of a face of size pixels,
    // at height t of frame f, as count * 3 values; a sky may do this faster
    // than pixel by pixel.
    virtual void sampleRun(const FaceFrame& f, double t, int size, int first, int count, float* rgb) const;
    // The pixels of a tile of a face of size pixels at plane f: width x
    // height pixels from column left and row top (counted from the top),
    // row after row, width * 3 values each; a run of each row, unless the
    // sky knows a faster way.
    virtual void sampleTile(const FaceFrame& f, int size, int left, int top, int width, int height, float* rgb) const;
    // The tiles at one place of f and of f turned by one, two and three
    // quarterTurns, one after another (width * height * 3 values each):
    // sampleTile on each, unless the sky knows what the four share.
    virtual void sampleQuarterTurns(const FaceFrame& f, int size, int left, int top, int width, int height,
                                    float* rgb) const;
};

// An equirectangular panorama (FloatImage or EightBitImage). A face pixel
// shows the mean, over its footprint in the panorama, of the picture the
// panorama's pixels stand for (rebuilt with a cubic spline): sharp
// where the panorama is about as dense as the face, and without aliasing
// near the poles, where a face pixel covers many of its columns. The
// footprint follows each face pixel in sampleRun (any face plane); sample
// takes that of a pixel at the centre of a face of faceSize pixels.
template <class Image>
class PanoramaOf : public Sky {
public:
    PanoramaOf(Image panorama, int faceSize);
    // The panorama's pixels are still being written, top row first;
    // rowsArrived tells the sky of each few rows once they are in.
    struct RowsToCome {};
    PanoramaOf(Image panorama, int faceSize, RowsToCome);
    void sample(Vec3 direction, float* rgb) const override;
    void sampleRun(const FaceFrame& f, double t, int size, int first, int count, float* rgb) const override;
    // Where f's up is vertical (the side faces, turned about the vertical
    // at most), longitude and the footprint's width are the same down each
    // column, so each tile is summed along the panorama's rows once per
    // column and then down them per pixel: the same sums, fewer taps.
    void sampleTile(const FaceFrame& f, int size, int left, int top, int width, int height, float* rgb) const override;
    // A quarter turn about the vertical changes no footprint's size and
    // latitude, and moves its longitude by a quarter of the panorama's
    // width: where that is a whole number of pixels, the four tiles share
    // every weight, made once.
    void sampleQuarterTurns(const FaceFrame& f, int size, int left, int top, int width, int height,
                            float* rgb) const override;

    // Rows first to end - 1 are in place (not while those rows are looked up).
    void rowsArrived(int first, int end);
    // The last row the pixels of a tile (width x height pixels from column
    // left and row top, counted from the top) of a face of size pixels at
    // plane f read.
    int lastRowFor(const FaceFrame& f, int size, int left, int top, int width, int height) const;

private:
    PanoramaOf(Image panorama, int faceSize, bool rowsToCome);
    void sumRow(int y);
    // sampleTile's way for tiles of at most 64 x 64 pixels, on f alone
    // (turns 1) or on f and its three quarter turns (turns 4, laid out as
    // sampleQuarterTurns lays them out); false, having written nothing
    // useful, where some footprint is too wide for it.
    bool sampleColumns(const FaceFrame& f, int turns, int size, int left, int top, int width, int height,
                       float* rgb) const;
    // sampleRun on f alone (turns 1) or on f and its three quarter turns
    // (turns 4), turn k's pixels at rgb + k * apart.
    void lookUpRun(const FaceFrame& f, double t, int size, int first, int count, int turns, float* rgb,
                   std::size_t apart) const;
    // The sum of the pixels of downCount rows from row downFirst (clamped
    // to the panorama) and acrossCount columns from column acrossFirst
    // (wrapping around), at most MostDirectTaps, with their weights.
    void directTaps(int downFirst, int downCount, const float* downWeights, int acrossFirst, int acrossCount,
                    const float* acrossWeights, float* rgb) const;
    // The mean over width x height pixels (a box of that spread) around
    // (x, y), pixel units, pixel centres at whole numbers.
    void lookUp(double x, double y, double width, double height, float* rgb) const;

    // Running sums of 8-bit rows add whole numbers exactly; light of high
    // dynamic range needs the range of doubles.
    using Sum = std::conditional_t<std::is_same_v<Image, EightBitImage>, std::uint32_t, double>;
    Image panorama_;
    int faceSize_;
    std::vector<Sum> sums_;            // running sums of R, G, B along the rows near the poles
    std::vector<std::int64_t> sumsAt_; // where each row's sums start in sums_, -1 for none
};
using PanoramaSky = PanoramaOf<FloatImage>;
using EightBitPanoramaSky = PanoramaOf<EightBitImage>;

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
// size x size pixels when it has another size; the sky turned by turn.
void renderViewerFace(const Sky& sky, int face, int size, FloatImage& out, const Rotation& turn = {});

// All six viewer faces of size x size pixels, through curve, in one pass
// over the rows of all of them on every core; into the pictures of faces
// that have that size already (made ahead, say), others made here.
std::array<picture::Picture, ViewerFaces> renderViewerFaces(const Sky& sky, int size, const EightBitCurve& curve,
                                                            std::array<picture::Picture, ViewerFaces> faces = {},
                                                            const Rotation& turn = {});

// How far a picture that is being decoded has come: rows 0 to end - 1 are
// in place, or the decoding failed.
class ArrivingRows {
public:
    void arrived(int end);
    void failed();
    // Waits until rows 0 to row are in place; false once the decoding failed.
    bool waitFor(int row) const;

private:
    // Read without the lock first: most tiles find their rows in. Those
    // who wait are woken each on its own once its row is in, not all of
    // them at every band of rows.
    struct Waiter {
        int row;
        std::condition_variable woken;
    };
    mutable std::mutex mutex_;
    mutable std::vector<Waiter*> waiters_;
    std::atomic<int> end_{0};
    std::atomic<bool> failed_{false};
};

// renderViewerFaces for a panorama whose rows are still arriving: each tile
// once the rows it reads are in. When the decoding fails, some faces are
// left unfinished; the caller then has no use for them.
std::array<picture::Picture, ViewerFaces> renderViewerFacesAsRowsArrive(const EightBitPanoramaSky& sky, int size,
                                                                        const EightBitCurve& curve,
                                                                        const ArrivingRows& arriving,
                                                                        const Rotation& turn = {});

// A face-sized tile of a picture, turned by 180 degrees when halfTurn.
FloatImage cutTile(const FloatImage& picture, int left, int top, int size, bool halfTurn);

} // namespace cubemap
