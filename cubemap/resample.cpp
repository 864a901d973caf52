#include "cubemap/resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <type_traits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace cubemap {
namespace {

// How a picture's pixels are laid out and read: floats R, G, B, or bytes
// R, G, B, A standing for value / 255.
template <class Image>
constexpr int StepOf = 3;
template <>
constexpr int StepOf<EightBitImage> = 4;
template <class Image>
constexpr float UnitOf = 1.0f;
template <>
constexpr float UnitOf<EightBitImage> = 1.0f / 255;
void store(float* to, double value) { *to = float(value); }
void store(std::uint8_t* to, double value) { *to = std::uint8_t(std::clamp(value + 0.5, 0.0, 255.0)); }

// Averages a line of n pixels of step values (three used) over a box of
// width pixels around each, the line extended by repetition (wrap) or by its
// end pixels: differences of running sums, read at the box's two
// (fractional) edges.
template <typename Value>
void filterLine(const Value* in, Value* out, int n, int step, double width, bool wrap, std::vector<double>& sums) {
    const int pad = int(std::ceil(width / 2)) + 1;
    const int padded = n + 2 * pad;
    sums.assign(size_t(padded + 1) * 3, 0.0);
    for (int i = 0; i < padded; ++i) {
        int from = i - pad;
        if (from < 0 || from >= n) from = wrap ? ((from % n) + n) % n : std::clamp(from, 0, n - 1);
        for (int c = 0; c < 3; ++c) sums[size_t(i + 1) * 3 + c] = sums[size_t(i) * 3 + c] + in[size_t(from) * step + c];
    }
    auto sumTo = [&](double x, double* into) { // x in padded pixels
        const int i = int(x);
        const double f = x - i;
        for (int c = 0; c < 3; ++c)
            into[c] = sums[size_t(i) * 3 + c] + f * (sums[size_t(i + 1) * 3 + c] - sums[size_t(i) * 3 + c]);
    };
    for (int i = 0; i < n; ++i) {
        double low[3], high[3];
        const double centre = pad + i + 0.5;
        sumTo(centre - width / 2, low);
        sumTo(centre + width / 2, high);
        for (int c = 0; c < 3; ++c) store(&out[size_t(i) * step + c], (high[c] - low[c]) / width);
    }
}

// The row pass of boxFilter, for either kind of picture, in place.
template <class Image>
void filterRow(Image& image, int y, double width, bool wrap) {
    using Value = std::remove_reference_t<decltype(*image.at(0, 0))>;
    const int w = image.width, step = StepOf<Image>;
    width = std::min(width, double(w));
    if (width <= 1) return;
    thread_local std::vector<double> sums;
    thread_local std::vector<Value> row;
    row.assign(image.at(0, y), image.at(0, y) + size_t(w) * step);
    filterLine(row.data(), image.at(0, y), w, step, width, wrap, sums);
}
template <class Image>
void filterRows(Image& image, const std::function<double(int row)>& width, bool wrap) {
    parallelFor(image.height, [&](int y) { filterRow(image, y, width(y), wrap); });
}

// The box along row `row` of a w x h panorama that faces of faceSize
// pixels need: a face pixel spans at most 2 / faceSize radians (at the
// face's centre), more panorama pixels the nearer the poles. One bilinear
// lookup already blends two pixels each way; a box pays only where a face
// pixel spans clearly more than that.
double panoramaRowBox(int row, int w, int h, int faceSize) {
    using std::numbers::pi;
    const double pixelAngle = 2.0 / faceSize, acrossPerRadian = w / (2 * pi);
    const double latitude = (0.5 - (row + 0.5) / h) * pi;
    const double across = pixelAngle * acrossPerRadian / std::max(std::cos(latitude), 1e-9);
    return across <= 1.5 ? 1.0 : across;
}

// Weights of the pixels a box of this width centred on a pixel covers.
std::vector<double> boxWeights(double width) {
    const int reach = int(std::ceil(width / 2 - 0.5));
    std::vector<double> weights;
    for (int k = -reach; k <= reach; ++k)
        weights.push_back(std::max(0.0, std::min(k + 0.5, width / 2) - std::max(k - 0.5, -width / 2)) / width);
    return weights;
}

double pixelOf(double unit, int size) { return unit * size - 0.5; }

} // namespace

void parallelFor(int count, const std::function<void(int)>& body) {
    const int workers = std::max(1, std::min<int>(count, int(std::thread::hardware_concurrency())));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i; (i = next++) < count;) body(i);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < workers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
}

void boxFilter(FloatImage& image, const std::function<double(int row)>& width, bool wrap, double columnWidth) {
    const int w = image.width, h = image.height;
    filterRows(image, width, wrap);
    if (columnWidth <= 1) return;
    const FloatImage across = image;
    const std::vector<double> weights = boxWeights(columnWidth);
    const int reach = int(weights.size() / 2);
    parallelFor(h, [&](int y) {
        float* out = image.at(0, y);
        std::fill(out, out + size_t(w) * 3, 0.0f);
        for (int k = -reach; k <= reach; ++k) {
            const float* in = across.at(0, std::clamp(y + k, 0, h - 1));
            const float weight = float(weights[size_t(k + reach)]);
            for (size_t i = 0; i < size_t(w) * 3; ++i) out[i] += weight * in[i];
        }
    });
}

namespace {

// Where a lookup at y (pixel units, pixel centres at whole numbers) lies
// down n pixels, the ends extended: the pixel before it, the one after, and
// the part of the way between them.
struct Between {
    int before, after;
    float part;
};
Between clampedBetween(double y, int n) {
    y = std::clamp(y, 0.0, double(n - 1));
    const int before = int(y); // not negative, so truncation is the floor
    return {before, std::min(before + 1, n - 1), float(y - before)};
}
// The same along a line of n pixels that wraps around.
Between wrappedBetween(double y, int n) {
    const double floor = std::floor(y);
    int before = int(floor);
    if (before < 0 || before >= n) before = ((before % n) + n) % n;
    return {before, before + 1 == n ? 0 : before + 1, float(y - floor)};
}

// The blend of four pixels: columns x of rows y, all values at once (the
// alpha of 8-bit pixels too, left out of rgb).
template <class Image>
void blend(const Image& image, Between x, Between y, float* rgb) {
    constexpr int Lanes = StepOf<Image>;
    const auto *p00 = image.at(x.before, y.before), *p10 = image.at(x.after, y.before);
    const auto *p01 = image.at(x.before, y.after), *p11 = image.at(x.after, y.after);
    const float unit = UnitOf<Image>;
    float out[Lanes];
    for (int c = 0; c < Lanes; ++c) {
        const float top = p00[c] + x.part * (float(p10[c]) - p00[c]);
        const float bottom = p01[c] + x.part * (float(p11[c]) - p01[c]);
        out[c] = (top + y.part * (bottom - top)) * unit;
    }
    std::copy(out, out + 3, rgb);
}

// blend for 8-bit pictures, all four values of a pixel in one register:
// the same operations in the same order, so the same floats.
inline void blendBytes(const std::uint8_t* p00, const std::uint8_t* p10, const std::uint8_t* p01,
                       const std::uint8_t* p11, float xPart, float yPart, float* rgb) {
#ifdef __SSE2__
    const auto values = [](const std::uint8_t* p) {
        int word;
        std::memcpy(&word, p, 4);
        const __m128i zero = _mm_setzero_si128();
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero));
    };
    const __m128 v00 = values(p00), v10 = values(p10), v01 = values(p01), v11 = values(p11);
    const __m128 x = _mm_set1_ps(xPart);
    const __m128 top = _mm_add_ps(v00, _mm_mul_ps(x, _mm_sub_ps(v10, v00)));
    const __m128 bottom = _mm_add_ps(v01, _mm_mul_ps(x, _mm_sub_ps(v11, v01)));
    const __m128 out = _mm_mul_ps(_mm_add_ps(top, _mm_mul_ps(_mm_set1_ps(yPart), _mm_sub_ps(bottom, top))),
                                  _mm_set1_ps(UnitOf<EightBitImage>));
    float four[4];
    _mm_storeu_ps(four, out);
    std::copy(four, four + 3, rgb);
#else
    for (int c = 0; c < 3; ++c) {
        const float top = p00[c] + xPart * (float(p10[c]) - p00[c]);
        const float bottom = p01[c] + xPart * (float(p11[c]) - p01[c]);
        rgb[c] = (top + yPart * (bottom - top)) * UnitOf<EightBitImage>;
    }
#endif
}

// A panorama's sample at column x and row y: the mean of lookups at each of
// the offsets down from y.
template <class Image>
void lookUp(const Image& panorama, const std::vector<double>& rowOffsets, Between x, double y, float* rgb) {
    if (rowOffsets.size() == 1) {
        blend(panorama, x, clampedBetween(y + rowOffsets[0], panorama.height), rgb);
        return;
    }
    rgb[0] = rgb[1] = rgb[2] = 0;
    for (double offset : rowOffsets) {
        float one[3];
        blend(panorama, x, clampedBetween(y + offset, panorama.height), one);
        for (int c = 0; c < 3; ++c) rgb[c] += one[c] / float(rowOffsets.size());
    }
}

// Where pixels first to first + n - 1 of a face row look in a panorama of
// w x h pixels: columns xs, rows ys. A loop without branches that the
// compiler vectorises, also for the wider registers where the processor has
// them; without fused multiply-adds (not asked for), both give the same
// values.
__attribute__((target_clones("avx2", "default"))) void panoramaLookups(const FaceFrame& f, double t, int size,
                                                                       int first, int n, int w, int h, Between* xs,
                                                                       double* ys) {
    for (int i = 0; i < n; ++i) {
        const PanoramaPoint p = panoramaPoint(pointOf(f, (first + i + 0.5) / size, t));
        // From -1/2 to w - 1/2, so the column before is -1 (the last) to
        // w - 1, and x + 1 truncates to the floor of x plus one.
        const double x = pixelOf(p.u, w);
        int before = int(x + 1) - 1;
        const float part = float(x - before);
        before = before < 0 ? w - 1 : std::min(before, w - 1);
        xs[i] = {before, before + 1 == w ? 0 : before + 1, part};
        ys[i] = pixelOf(p.v, h);
    }
}

} // namespace

template <class Image>
void bilinear(const Image& image, double x, double y, bool wrap, float* rgb) {
    blend(image, wrap ? wrappedBetween(x, image.width) : clampedBetween(x, image.width),
          clampedBetween(y, image.height), rgb);
}

template void bilinear(const FloatImage&, double, double, bool, float*);
template void bilinear(const EightBitImage&, double, double, bool, float*);

FloatImage floatImageOf(const EightBitImage& image) {
    // Every value is written below, on all cores, so its pages are first
    // touched there rather than zero-filled by one thread.
    FloatImage out = FloatImage::uninitialised(image.width, image.height);
    parallelFor(image.height, [&](int y) {
        const std::uint8_t* from = image.at(0, y);
        float* to = out.at(0, y);
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) to[x * 3 + c] = from[x * 4 + c] / 255.0f;
    });
    return out;
}

void Sky::sampleRun(const FaceFrame& f, double t, int size, int first, int count, float* rgb) const {
    for (int i = 0; i < count; ++i) sample(pointOf(f, (first + i + 0.5) / size, t), rgb + size_t(i) * 3);
}

template <class Image>
PanoramaOf<Image>::PanoramaOf(Image panorama, int faceSize, bool rowsFiltered) : panorama_(std::move(panorama)) {
    const int w = panorama_.width, h = panorama_.height;
    if (!rowsFiltered)
        filterRows(
            panorama_, [&](int row) { return panoramaRowBox(row, w, h, faceSize); }, true);
    // A face pixel spans at most 2 / faceSize radians (at the face's centre).
    const double down = 2.0 / faceSize * (h / std::numbers::pi);
    const int samples = down <= 1.5 ? 1 : int(std::ceil(down));
    for (int i = 0; i < samples; ++i) rowOffsets_.push_back(samples == 1 ? 0.0 : ((i + 0.5) / samples - 0.5) * down);
}

template <class Image>
void PanoramaOf<Image>::sample(Vec3 direction, float* rgb) const {
    const PanoramaPoint p = panoramaPoint(direction);
    lookUp(panorama_, rowOffsets_, wrappedBetween(pixelOf(p.u, panorama_.width), panorama_.width),
           pixelOf(p.v, panorama_.height), rgb);
}

template <class Image>
void PanoramaOf<Image>::sampleRun(const FaceFrame& f, double t, int size, int first, int count, float* rgb) const {
    // Where each pixel looks, in a loop without branches that the compiler
    // vectorises; then the lookups.
    constexpr int Chunk = 64;
    const int w = panorama_.width, h = panorama_.height;
    for (int start = 0; start < count; start += Chunk) {
        const int n = std::min(Chunk, count - start);
        Between xs[Chunk];
        double ys[Chunk];
        panoramaLookups(f, t, size, first + start, n, w, h, xs, ys);
        if constexpr (std::is_same_v<Image, EightBitImage>) {
            // One lookup a pixel (faces of at least 0.43 of the panorama's
            // height, as its default face size mostly gives): without the
            // general path's calls and loops.
            if (rowOffsets_.size() == 1) {
                for (int i = 0; i < n; ++i) {
                    const Between y = clampedBetween(ys[i] + rowOffsets_[0], h);
                    const std::uint8_t *before = panorama_.at(0, y.before), *after = panorama_.at(0, y.after);
                    const int left = xs[i].before * 4, right = xs[i].after * 4;
                    blendBytes(before + left, before + right, after + left, after + right, xs[i].part, y.part,
                               rgb + size_t(start + i) * 3);
                }
                continue;
            }
        }
        for (int i = 0; i < n; ++i) lookUp(panorama_, rowOffsets_, xs[i], ys[i], rgb + size_t(start + i) * 3);
    }
}

void prefilterPanoramaRows(EightBitImage& panorama, int faceSize, int first, int end) {
    for (int y = first; y < end; ++y)
        filterRow(panorama, y, panoramaRowBox(y, panorama.width, panorama.height, faceSize), true);
}

template class PanoramaOf<FloatImage>;
template class PanoramaOf<EightBitImage>;

CubeSky::CubeSky(std::array<FloatImage, 6> faces, int faceSize) : faces_(std::move(faces)) {
    const double ratio = double(faces_[0].width) / faceSize;
    for (FloatImage& face : faces_)
        boxFilter(
            face, [&](int) { return ratio; }, false, ratio);
}

void CubeSky::sample(Vec3 direction, float* rgb) const {
    const FacePoint p = crossFacePoint(direction);
    const FloatImage& face = faces_[p.face];
    bilinear(face, pixelOf((p.a + 1) / 2, face.width), pixelOf((p.b + 1) / 2, face.height), false, rgb);
}

void renderViewerFace(const Sky& sky, int face, int size, FloatImage& out, const Rotation& turn) {
    if (out.width != size || out.height != size) out = FloatImage(size, size);
    const FaceFrame f = turned(viewerFaceFrame(face), turn);
    parallelFor(size, [&](int row) { sky.sampleRun(f, 1 - (row + 0.5) / size, size, 0, size, out.at(0, row)); });
}

std::array<picture::Picture, ViewerFaces> renderViewerFaces(const Sky& sky, int size, const EightBitCurve& curve,
                                                            std::array<picture::Picture, ViewerFaces> faces,
                                                            const Rotation& turn) {
    std::array<FaceFrame, ViewerFaces> frames;
    for (int face = 0; face < ViewerFaces; ++face) frames[face] = turned(viewerFaceFrame(face), turn);
    // Each picture is zero-filled as it is made: on six cores, not one.
    parallelFor(ViewerFaces, [&](int face) {
        if (faces[face].width != size || faces[face].height != size) faces[face] = picture::Picture(size, size);
    });
    // Square tiles of all faces in one queue: the pixels of a tile read one
    // compact patch of the sky, also near a panorama's poles, where a face
    // row crosses a row of the panorama at every pixel; and faces that cost
    // more do not leave cores idle at the end of each face.
    constexpr int Tile = 64;
    const int tiles = (size + Tile - 1) / Tile;
    parallelFor(ViewerFaces * tiles * tiles, [&](int task) {
        const int face = task / (tiles * tiles), top = task / tiles % tiles * Tile, left = task % tiles * Tile;
        const int width = std::min(Tile, size - left);
        float linear[Tile * 3];
        for (int row = top; row < std::min(top + Tile, size); ++row) {
            sky.sampleRun(frames[face], 1 - (row + 0.5) / size, size, left, width, linear);
            curve(linear, faces[face].at(left, row), size_t(width) * 3);
        }
    });
    return faces;
}

FloatImage cutTile(const FloatImage& picture, int left, int top, int size, bool halfTurn) {
    FloatImage tile(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float* from =
                halfTurn ? picture.at(left + size - 1 - x, top + size - 1 - y) : picture.at(left + x, top + y);
            std::copy(from, from + 3, tile.at(x, y));
        }
    return tile;
}

} // namespace cubemap
