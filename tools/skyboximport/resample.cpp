/*
 * Resamples a sky onto the viewer's faces. The sky classes blur their source once, on
 * construction, by as much as the requested face size calls for, and after that are only read, so
 * many threads can sample them together. Rendering turns each output row into directions, looks
 * these up bilinearly in the prepared source and, for finished pictures, passes the linear row
 * through the curve. A sky must therefore be built for the same face size it is rendered at, or
 * the blur will not fit. The row filter, the lookup and the panorama are templates that serve
 * float and 8-bit pictures alike.
 */
#include "resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <type_traits>
#include <vector>

namespace skybox {
namespace {

// How a picture's pixels are laid out and read: floats R, G, B, or bytes
// R, G, B, A standing for value / 255.
constexpr int stepOf(const FloatImage&) { return 3; }
// The fourth byte is stepped over, never filtered, so it keeps its value when a row is filtered in
// place.
constexpr int stepOf(const EightBitImage&) { return 4; }
constexpr float unitOf(const FloatImage&) { return 1.0f; }
constexpr float unitOf(const EightBitImage&) { return 1.0f / 255; }
void store(float* to, double value) { *to = float(value); }
// Adding a half before the cast truncates gives rounding to nearest: 127.6 becomes 128.1 and is
// stored as 128. The clamp keeps the cast within a byte.
void store(std::uint8_t* to, double value) { *to = std::uint8_t(std::clamp(value + 0.5, 0.0, 255.0)); }

// Averages a line of n pixels of step values (three used) over a box of
// width pixels around each, the line extended by repetition (wrap) or by its
// end pixels: differences of running sums, read at the box's two
// (fractional) edges.
template <typename Value>
void filterLine(const Value* in, Value* out, int n, int step, double width, bool wrap, std::vector<double>& sums)
{
    // Half the box plus one spare pixel on each side, so that both box edges, and the entry after
    // them that sumTo reads, stay inside sums even for the first and last pixel.
    const int pad = int(std::ceil(width / 2)) + 1;
    const int padded = n + 2 * pad;
    sums.assign(size_t(padded + 1) * 3, 0.0);
    for (int i = 0; i < padded; ++i) {
        int from = i - pad;
        // The remainder of a negative number is negative in C++, hence the second step: with n =
        // 8, pixel -1 gives -1, then 7.
        from = wrap ? ((from % n) + n) % n : std::clamp(from, 0, n - 1);
        for (int c = 0; c < 3; ++c)
            sums[size_t(i + 1) * 3 + c] = sums[size_t(i) * 3 + c] + in[size_t(from) * step + c];
    }
    // The running sum up to a fractional position: whole pixels before it plus the covered
    // fraction of the next one. This makes the cost per pixel independent of the box's width.
    auto sumTo = [&](double x, double* into) { // x in padded pixels
        const int i = int(x);
        const double f = x - i;
        for (int c = 0; c < 3; ++c)
            into[c] = sums[size_t(i) * 3 + c] + f * (sums[size_t(i + 1) * 3 + c] - sums[size_t(i) * 3 + c]);
    };
    for (int i = 0; i < n; ++i) {
        double low[3], high[3];
        // With width 3, pad is 3 and pixel 0 has its centre at 3.5. The box runs from 2.0 to 5.0,
        // which is source pixels -1, 0 and 1.
        const double centre = pad + i + 0.5;
        sumTo(centre - width / 2, low);
        sumTo(centre + width / 2, high);
        for (int c = 0; c < 3; ++c)
            store(&out[size_t(i) * step + c], (high[c] - low[c]) / width);
    }
}

// The row pass of boxFilter, for either kind of picture, in place.
template <class Image>
void filterRows(Image& image, const std::function<double(int row)>& width, bool wrap)
{
    using Value = std::remove_reference_t<decltype(*image.at(0, 0))>;
    const int w = image.width, step = stepOf(image);
    parallelFor(image.height, [&](int y) {
        // A box is never wider than the row. Close to a panorama's poles the requested width grows
        // far beyond that, and the row then becomes its own average.
        const double rowWidth = std::min(width(y), double(w));
        if (rowWidth <= 1)
            return;
        thread_local std::vector<double> sums;
        thread_local std::vector<Value> row;
        row.assign(image.at(0, y), image.at(0, y) + size_t(w) * step);
        filterLine(row.data(), image.at(0, y), w, step, rowWidth, wrap, sums);
    });
}

// Weights of the pixels a box of this width centred on a pixel covers.
std::vector<double> boxWeights(double width)
{
    // The list has 2 * reach + 1 entries, so its middle is the pixel itself, and the weights add
    // up to 1. Width 2 gives reach 1 and the weights 0.25, 0.5, 0.25.
    const int reach = int(std::ceil(width / 2 - 0.5));
    std::vector<double> weights;
    for (int k = -reach; k <= reach; ++k)
        weights.push_back(std::max(0.0, std::min(k + 0.5, width / 2) - std::max(k - 0.5, -width / 2)) / width);
    return weights;
}

double pixelOf(double unit, int size) { return unit * size - 0.5; }

} // namespace

void parallelFor(int count, const std::function<void(int)>& body)
{
    // hardware_concurrency may return 0 when the number is unknown; at least one worker is kept,
    // which is the calling thread itself.
    const int workers = std::max(1, std::min<int>(count, int(std::thread::hardware_concurrency())));
    std::atomic<int> next{0};
    auto work = [&] {
        // The shared counter hands out each index exactly once, in no fixed order between threads,
        // so bodies must not write to the same data or rely on earlier indices being finished.
        for (int i; (i = next++) < count;)
            body(i);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
}

void boxFilter(FloatImage& image, const std::function<double(int row)>& width, bool wrap, double columnWidth)
{
    const int w = image.width, h = image.height;
    filterRows(image, width, wrap);
    if (columnWidth <= 1)
        return;
    // The column pass reads neighbouring rows while other threads overwrite theirs, so it needs an
    // untouched copy of the row pass's result.
    const FloatImage across = image;
    const std::vector<double> weights = boxWeights(columnWidth);
    const int reach = int(weights.size() / 2);
    parallelFor(h, [&](int y) {
        float* out = image.at(0, y);
        std::fill(out, out + size_t(w) * 3, 0.0f);
        for (int k = -reach; k <= reach; ++k) {
            // Rows beyond the top or bottom repeat the edge row; wrap concerns the row pass alone.
            const float* in = across.at(0, std::clamp(y + k, 0, h - 1));
            const float weight = float(weights[size_t(k + reach)]);
            for (size_t i = 0; i < size_t(w) * 3; ++i)
                out[i] += weight * in[i];
        }
    });
}

template <class Image>
void bilinear(const Image& image, double x, double y, bool wrap, float* rgb)
{
    const int w = image.width, h = image.height;
    y = std::clamp(y, 0.0, double(h - 1));
    if (!wrap)
        x = std::clamp(x, 0.0, double(w - 1));
    // Floor, not truncation, because a wrapped x can be negative: -0.5 gives column -1 and
    // fraction 0.5, which blends the last column with column 0 across the seam.
    const double fx = std::floor(x), fy = std::floor(y);
    const float ax = float(x - fx), ay = float(y - fy);
    int x0 = int(fx), y0 = int(fy);
    int x1 = x0 + 1, y1 = std::min(y0 + 1, h - 1);
    if (wrap) {
        if (x0 < 0 || x0 >= w)
            x0 = ((x0 % w) + w) % w;
        x1 = x0 + 1 == w ? 0 : x0 + 1;
    } else {
        x1 = std::min(x1, w - 1);
    }
    const auto *p00 = image.at(x0, y0), *p10 = image.at(x1, y0), *p01 = image.at(x0, y1), *p11 = image.at(x1, y1);
    // Scaling after the blend brings bytes to 0 to 1, the same range floatImageOf produces, so a
    // sky gives linear floats whichever picture it holds.
    const float unit = unitOf(image);
    for (int c = 0; c < 3; ++c) {
        const float top = p00[c] + ax * (float(p10[c]) - p00[c]), bottom = p01[c] + ax * (float(p11[c]) - p01[c]);
        rgb[c] = (top + ay * (bottom - top)) * unit;
    }
}

// The template's body is visible only in this file, so other files can link only to the kinds
// instantiated here.
template void bilinear(const FloatImage&, double, double, bool, float*);
template void bilinear(const EightBitImage&, double, double, bool, float*);

FloatImage floatImageOf(const EightBitImage& image)
{
    // Every value is written below, on all cores, so its pages are first
    // touched there rather than zero-filled by one thread.
    FloatImage out = FloatImage::uninitialised(image.width, image.height);
    parallelFor(image.height, [&](int y) {
        const std::uint8_t* from = image.at(0, y);
        float* to = out.at(0, y);
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                to[x * 3 + c] = from[x * 4 + c] / 255.0f;
    });
    return out;
}

void Sky::sampleRow(const FaceFrame& f, double t, int size, float* rgb) const
{
    // Samples at pixel centres: a row of 4 pixels is read at 0.125, 0.375, 0.625 and 0.875.
    for (int column = 0; column < size; ++column)
        sample(pointOf(f, (column + 0.5) / size, t), rgb + size_t(column) * 3);
}

template <class Image>
PanoramaOf<Image>::PanoramaOf(Image panorama, int faceSize) : panorama_(std::move(panorama))
{
    using std::numbers::pi;
    // A face pixel spans at most 2 / faceSize radians (at the face's centre).
    const double pixelAngle = 2.0 / faceSize;
    const int w = panorama_.width, h = panorama_.height;
    const double acrossPerRadian = w / (2 * pi), downPerRadian = h / pi;
    // One bilinear lookup already blends two pixels each way; a box pays
    // only where a face pixel spans clearly more than that.
    filterRows(
        panorama_,
        [&](int row) {
            const double latitude = (0.5 - (row + 0.5) / h) * pi;
            // Rows shrink on the sphere by the cosine of their latitude, so a face pixel covers
            // more columns towards the poles. For a 4096 pixel wide panorama and faces of 1024 it
            // covers about 1.27 at the equator, which is left alone, and about 2.55 at 60 degrees,
            // which is filtered.
            const double across = pixelAngle * acrossPerRadian / std::max(std::cos(latitude), 1e-9);
            return across <= 1.5 ? 1.0 : across;
        },
        true);
    const double down = pixelAngle * downPerRadian;
    // Columns are not blurred beforehand; each lookup averages this many samples, spread evenly
    // about its centre. A 2048 pixel high panorama and faces of 512 give down of about 2.55, so 3
    // samples at offsets of about -0.85, 0 and 0.85 rows.
    const int samples = down <= 1.5 ? 1 : int(std::ceil(down));
    for (int i = 0; i < samples; ++i)
        rowOffsets_.push_back(samples == 1 ? 0.0 : ((i + 0.5) / samples - 0.5) * down);
}

template <class Image>
void PanoramaOf<Image>::sample(Vec3 direction, float* rgb) const
{
    const PanoramaPoint p = panoramaPoint(direction);
    const double x = pixelOf(p.u, panorama_.width), y = pixelOf(p.v, panorama_.height);
    if (rowOffsets_.size() == 1) {
        bilinear(panorama_, x, y + rowOffsets_[0], true, rgb);
        return;
    }
    rgb[0] = rgb[1] = rgb[2] = 0;
    for (double offset : rowOffsets_) {
        float one[3];
        // An offset that leads past the top or bottom row is clamped by bilinear, while columns
        // wrap around.
        bilinear(panorama_, x, y + offset, true, one);
        for (int c = 0; c < 3; ++c)
            rgb[c] += one[c] / float(rowOffsets_.size());
    }
}

template <class Image>
void PanoramaOf<Image>::sampleRow(const FaceFrame& f, double t, int size, float* rgb) const
{
    // Naming the class makes this a direct call instead of a virtual one for every pixel; a
    // derived class that overrides sample must override this too.
    for (int column = 0; column < size; ++column)
        PanoramaOf::sample(pointOf(f, (column + 0.5) / size, t), rgb + size_t(column) * 3);
}

template class PanoramaOf<FloatImage>;
template class PanoramaOf<EightBitImage>;

CubeSky::CubeSky(std::array<FloatImage, 6> faces, int faceSize) : faces_(std::move(faces))
{
    // Source pixels per face pixel: faces of 2048 rendered at 512 get a box of 4 both ways, and a
    // ratio up to 1 leaves them as they are. The first face's width stands for all six. Each face
    // is blurred alone, its edge pixels extended.
    const double ratio = double(faces_[0].width) / faceSize;
    for (FloatImage& face : faces_)
        boxFilter(face, [&](int) { return ratio; }, false, ratio);
}

void CubeSky::sample(Vec3 direction, float* rgb) const
{
    const FacePoint p = crossFacePoint(direction);
    const FloatImage& face = faces_[p.face];
    bilinear(face, pixelOf((p.a + 1) / 2, face.width), pixelOf((p.b + 1) / 2, face.height), false, rgb);
}

void renderViewerFace(const Sky& sky, int face, int size, FloatImage& out)
{
    if (out.width != size || out.height != size)
        out = FloatImage(size, size);
    const FaceFrame f = viewerFaceFrame(face);
    // The vertical position falls as rows go down, so row 0 is sampled near 1 and the last row
    // near 0.
    parallelFor(size, [&](int row) { sky.sampleRow(f, 1 - (row + 0.5) / size, size, out.at(0, row)); });
}

std::array<picture::Picture, ViewerFaces> renderViewerFaces(const Sky& sky, int size, const EightBitCurve& curve)
{
    std::array<picture::Picture, ViewerFaces> faces;
    std::array<FaceFrame, ViewerFaces> frames;
    for (int face = 0; face < ViewerFaces; ++face) {
        faces[face] = picture::Picture(size, size);
        frames[face] = viewerFaceFrame(face);
    }
    // Rows of all faces in one queue: faces that cost more (the poles of a
    // panorama) do not leave cores idle at the end of each face.
    parallelFor(ViewerFaces * size, [&](int task) {
        // With size 256, task 600 is row 88 of face 2. No two tasks share an output row, so the
        // threads need no lock.
        const int face = task / size, row = task % size;
        thread_local std::vector<float> linear;
        linear.resize(size_t(size) * 3);
        sky.sampleRow(frames[face], 1 - (row + 0.5) / size, size, linear.data());
        // Called from several threads at once, so the curve must not change shared state
        // unguarded. The length it gets counts floats, three for each pixel.
        curve(linear.data(), faces[face].at(0, row), linear.size());
    });
    return faces;
}

FloatImage cutTile(const FloatImage& picture, int left, int top, int size, bool halfTurn)
{
    FloatImage tile(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // A half turn reads the square from its opposite corner: for size 4, tile pixel (0, 0)
            // comes from (left + 3, top + 3). The caller has to pass a square that lies within the
            // picture.
            const float* from = halfTurn ? picture.at(left + size - 1 - x, top + size - 1 - y) : picture.at(left + x, top + y);
            std::copy(from, from + 3, tile.at(x, y));
        }
    return tile;
}

} // namespace skybox
