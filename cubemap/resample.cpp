#include "cubemap/resample.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <thread>
#include <type_traits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __x86_64__
#include <immintrin.h>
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

// Weights of the pixels a box of this width centred on a pixel covers.
std::vector<double> boxWeights(double width) {
    const int reach = int(std::ceil(width / 2 - 0.5));
    std::vector<double> weights;
    for (int k = -reach; k <= reach; ++k)
        weights.push_back(std::max(0.0, std::min(k + 0.5, width / 2) - std::max(k - 0.5, -width / 2)) / width);
    return weights;
}

inline double pixelOf(double unit, int size) { return unit * size - 0.5; }

} // namespace

void parallelFor(int count, const std::function<void(int)>& body, int spare) {
    const int workers = std::max(1, std::min<int>(count, int(std::thread::hardware_concurrency()) - spare));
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

void Sky::sampleTile(const FaceFrame& f, int size, int left, int top, int width, int height, float* rgb) const {
    for (int r = 0; r < height; ++r)
        sampleRun(f, 1 - (top + r + 0.5) / size, size, left, width, rgb + size_t(r) * width * 3);
}

void Sky::sampleQuarterTurns(const FaceFrame& f, int size, int left, int top, int width, int height, float* rgb) const {
    for (int k = 0; k < 4; ++k)
        sampleTile(quarterTurned(f, k), size, left, top, width, height, rgb + size_t(k) * width * height * 3);
}

namespace {

// A panorama is looked up as the picture its pixels stand for, rebuilt with
// a kernel of Reach pixels each way, and averaged over the footprint of
// each face pixel: the face pixel's mean, as a camera would have seen it,
// neither blurred where the panorama is no denser than the face nor aliased
// where it is (near the poles a face pixel covers many columns). The kernel
// is used through its running integral, so the weight of a pixel for a
// footprint of any width is a difference of two of its values.
//
// The kernel is a cubic spline through the pixels, within two pixels each
// way, its negative lobes a fifth deeper than Catmull-Rom's: they make up
// for more of what the panorama's own pixels averaged away near its
// resolution (0.7 dB closer to a known sky). (The six-tap spline36 keeps
// fine stripes better still but came out only 0.2 dB closer than this one,
// for half as many taps again per axis; clamping lookups to the range of
// their nearest pixels cut the stripes' peaks, 1.2 dB further.)
constexpr int Reach = 2;
constexpr float CubicC = 0.6f; // the depth of the lobes; Catmull-Rom's is 0.5

// The integral of the kernel from 0 to a (0 to Reach), in closed form for a
// float or a vector of them: pieces of fourth degree, without branches, so
// loops over taps vectorise. The kernel is (2 - c) a^3 - (3 - c) a^2 + 1
// below 1 and c (-a^3 + 5 a^2 - 8 a + 4) from 1 to 2, c = CubicC. (Vectors
// by reference: those this wide are passed in registers only where the
// processor has them.)
template <class T>
inline void halfKernelIntegral(const T& a, T& out) {
    const T near = (((2 - CubicC) / 4 * a - (3 - CubicC) / 3) * a * a + 1) * a;
    const T far =
        ((((-CubicC / 4) * a + 5 * CubicC / 3) * a - 4 * CubicC) * a + 4 * CubicC) * a + (0.5f - 4 * CubicC / 3);
    out = a < 1.0f ? near : far;
}
// The integral of the kernel from -Reach to x.
inline float kernelIntegral(float x) {
    float half;
    halfKernelIntegral(std::min(std::fabs(x), float(Reach)), half);
    return 0.5f + std::copysign(half, x);
}

// A panorama pixel already holds the mean of the sky over itself, so a
// footprint of squared spread `squared` (in panorama pixels) needs only the
// rest of its spread on top: a box of width 1 and one of the returned width
// add up to that spread. (Averaging over the whole footprint again blurred
// by one pixel more than a camera does: 2.8 dB against a known sky.)
template <class Real>
inline Real beyondOwnPixel(Real squared) {
    return std::sqrt(std::max(squared - 1, Real(0)));
}

// Footprints narrower than this are taken as this wide: far finer than a
// panorama pixel, where the rebuilt picture no longer changes, and narrow
// enough that one lookup in twenty needs a fifth tap each way (at a
// quarter of a pixel, one in four did).
constexpr double NarrowestFootprint = 0.05;
// Footprints wider than this along a row add the pixels they cover whole
// from running sums of the row where it has them.
constexpr double WideFootprint = 24;
constexpr int MostDirectTaps = int(WideFootprint) + 2 * Reach + 2;
// Lookups down at most this many rows keep their weights on the stack.
constexpr int FewRows = 64;

// Pixels first to first + count - 1 of a line and their weights for the
// mean of the rebuilt line over [centre - width / 2, centre + width / 2]
// (pixel units, pixel centres at whole numbers); the weights sum to 1.
struct AxisTaps {
    int first, count;
};
AxisTaps axisTaps(double centre, double width) {
    const int first = int(std::floor(centre - width / 2 - Reach)) + 1;
    return {first, int(std::ceil(centre + width / 2 + Reach)) - first};
}
// axisTaps of n footprints along one axis, their widths taken as at least
// NarrowestFootprint and at most most, with the edges of each relative to
// its first tap and the inverse of its width: in a loop the compiler
// vectorises, also for the wider registers where the processor has them.
__attribute__((target_clones("avx2", "default"))) void chunkAxisTaps(int n, const double* __restrict centres,
                                                                     const double* __restrict widths, double most,
                                                                     AxisTaps* __restrict taps, float* __restrict lows,
                                                                     float* __restrict highs,
                                                                     float* __restrict scales) {
    for (int i = 0; i < n; ++i) {
        const double centre = centres[i];
        const double width = std::min(std::max(widths[i], NarrowestFootprint), most);
        const int first = int(std::floor(centre - width / 2 - Reach)) + 1;
        taps[i] = {first, int(std::ceil(centre + width / 2 + Reach)) - first};
        lows[i] = float(centre - width / 2 - first);
        highs[i] = float(centre + width / 2 - first);
        scales[i] = float(1 / width);
    }
}
// Up to this many taps, the weights are made for this many whatever the
// count, in one pass of registers (those past the count come out 0).
constexpr int FixedTaps = 8;
__attribute__((target_clones("avx2", "default"))) void fixedWeights(float low, float high, float* weights) {
    float sum = 0;
    for (int k = 0; k < FixedTaps; ++k) {
        weights[k] = kernelIntegral(high - float(k)) - kernelIntegral(low - float(k));
        sum += weights[k];
    }
    const float scale = 1 / sum;
    for (int k = 0; k < FixedTaps; ++k) weights[k] *= scale;
}
// The weights of count taps for the footprint whose edges lie at low and
// high past its first tap, into room for at least FixedTaps of them: in a
// loop of their own, which vectorises; their sum, in order, in another.
__attribute__((target_clones("avx2", "default"))) void edgeWeights(float low, float high, int count, float* weights) {
    if (count <= FixedTaps) return fixedWeights(low, high, weights);
    for (int k = 0; k < count; ++k) weights[k] = kernelIntegral(high - float(k)) - kernelIntegral(low - float(k));
    float sum = 0;
    for (int k = 0; k < count; ++k) sum += weights[k];
    const float scale = 1 / sum;
    for (int k = 0; k < count; ++k) weights[k] *= scale;
}
// The same for the footprint of that width around centre.
void axisWeights(double centre, double width, AxisTaps taps, float* weights) {
    edgeWeights(float(centre - width / 2 - taps.first), float(centre + width / 2 - taps.first), taps.count, weights);
}

// The weights of n lookups, each of at most FixedTaps taps along one axis:
// lookup i's at weights + i * FixedTaps, from the edges of its footprint
// relative to its first tap; all taps of a lookup in one register where
// the processor has registers that wide, two otherwise. The spline's
// copies at whole pixels add up to 1 everywhere, so the weights of a
// footprint add up to its width: scaled by its inverse, nothing divides.
using EightFloats = float __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));
// (By reference: vectors this wide are passed in registers only where the
// processor has them.)
inline void kernelIntegrals(const EightFloats& x, EightFloats& out) {
    const EightInts sign = EightInts(x) & std::int32_t(0x80000000u);
    EightFloats a = EightFloats(EightInts(x) & 0x7fffffff);
    a = a < float(Reach) ? a : float(Reach);
    EightFloats half;
    halfKernelIntegral(a, half);
    out = 0.5f + EightFloats(EightInts(half) | sign);
}
// The lanes of v that index names, modulo 8, as GCC's __builtin_shuffle
// takes them; clang has no shuffle by a variable index.
inline void shuffle(const EightFloats& v, const EightInts& index, EightFloats& out) {
#if defined(__clang__)
    for (int k = 0; k < 8; ++k) out[k] = v[index[k] & 7];
#else
    out = __builtin_shuffle(v, index);
#endif
}
// A footprint's low edge lies 1 to 2 pixels past its first tap, its high
// edge 1 to 2 before its last, so the kernel's integral
// at the low edge is 0 past the first four taps, at the high edge 1 before
// the last four: one register holds the integrals that are not, those at
// the high edge then moved to their taps.
__attribute__((target_clones("avx2", "default"))) void batchWeights(int n, const float* lows, const float* highs,
                                                                    const float* scales, const AxisTaps* taps,
                                                                    float* weights) {
    static_assert(FixedTaps == 8 && Reach == 2);
    const EightInts lane = {0, 1, 2, 3, 4, 5, 6, 7};
    const EightInts lowHalf = lane < 4;
    const EightFloats ones = {1, 1, 1, 1, 1, 1, 1, 1}, zeros = {};
    for (int i = 0; i < n; ++i) {
        // Taps 0 to 3 at the low edge, count - 4 to count - 1 at the high.
        const int count = taps[i].count;
        const EightFloats tap = __builtin_convertvector(lowHalf ? lane : lane + (count - 8), EightFloats);
        EightFloats integrals;
        kernelIntegrals((lowHalf ? lows[i] : highs[i]) - tap, integrals);
        const EightFloats below = lowHalf ? integrals : zeros;
        // (For more taps than FixedTaps, lookUp makes them; these are not used.)
        EightFloats above;
        shuffle(lowHalf ? ones : integrals, lane - count + 8, above);
        above = lane < count ? above : zeros;
        const EightFloats w = (above - below) * scales[i];
        std::memcpy(weights + i * FixedTaps, &w, sizeof w);
    }
}

// The R, G, B (and for 8-bit pictures A) values of a pixel in one register.
using Lanes = float __attribute__((vector_size(16)));
inline Lanes lanesOf(const std::uint8_t* p) {
#ifdef __SSE2__
    int word;
    std::memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return Lanes(_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero)));
#else
    return Lanes{float(p[0]), float(p[1]), float(p[2]), float(p[3])};
#endif
}
inline Lanes lanesOf(const float* p) { return Lanes{p[0], p[1], p[2], 0}; }

// The weighted sum of down rows from row firstRow (clamped to the picture)
// of an 8-bit picture of h rows of rowBytes, bottom row first, as value /
// 255, over columns side by side within the row from columns[t] (a byte
// offset) on, with room for Pairs pairs of pixels from there, for each of
// Turns such places with the same weights (the quarter turns of a lookup),
// place t's into rgb + t * apart: down the rows first, two pixels to a
// register, then across with the weights of each pair, whose weights past
// across are 0. Where the processor has eight-float registers and fused
// multiply-adds (WideRegisters): a fifth fewer steps per tap than a
// multiply and an add.
#ifdef __x86_64__
template <int Pairs, int Turns>
__attribute__((target("avx2,fma"))) inline void byteRunTaps(const std::uint8_t* pixels, std::size_t rowBytes, int h,
                                                            int firstRow, int down, const float* downWeights,
                                                            const int* columns, const float* acrossWeights, float* rgb,
                                                            std::size_t apart) {
    __m256 sums[Turns][Pairs];
    for (int t = 0; t < Turns; ++t)
        for (int p = 0; p < Pairs; ++p) sums[t][p] = _mm256_setzero_ps();
    for (int j = 0; j < down; ++j) {
        const std::uint8_t* line = pixels + std::size_t(h - 1 - std::clamp(firstRow + j, 0, h - 1)) * rowBytes;
        const __m256 weight = _mm256_set1_ps(downWeights[j]);
        for (int t = 0; t < Turns; ++t)
            for (int p = 0; p < Pairs; ++p) {
                const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + columns[t] + 8 * p));
                sums[t][p] = _mm256_fmadd_ps(weight, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), sums[t][p]);
            }
    }
    __m256 weights[Pairs];
    for (int p = 0; p < Pairs; ++p)
        weights[p] =
            _mm256_blend_ps(_mm256_set1_ps(acrossWeights[2 * p]), _mm256_set1_ps(acrossWeights[2 * p + 1]), 0xf0);
    for (int t = 0; t < Turns; ++t) {
        __m256 total = _mm256_setzero_ps();
        for (int p = 0; p < Pairs; ++p) total = _mm256_fmadd_ps(sums[t][p], weights[p], total);
        alignas(32) float out[8];
        _mm256_store_ps(out, total);
        for (int c = 0; c < 3; ++c) rgb[t * apart + c] = (out[c] + out[4 + c]) * UnitOf<EightBitImage>;
    }
}
// Turns is 1 or 4.
__attribute__((target("avx2,fma"))) void byteRunWide(const std::uint8_t* pixels, std::size_t rowBytes, int h,
                                                     int firstRow, int down, const float* downWeights,
                                                     const int* columns, int turns, int across,
                                                     const float* acrossWeights, float* rgb, std::size_t apart) {
    static_assert(FixedTaps == 8);
    const auto run = [&](auto pairs, auto turnCount) {
        byteRunTaps<decltype(pairs)::value, decltype(turnCount)::value>(
            pixels, rowBytes, h, firstRow, down, downWeights, columns, acrossWeights, rgb, apart);
    };
    const auto withPairs = [&](auto turnCount) {
        switch ((across + 1) / 2) {
            case 1: return run(std::integral_constant<int, 1>{}, turnCount);
            case 2: return run(std::integral_constant<int, 2>{}, turnCount);
            case 3: return run(std::integral_constant<int, 3>{}, turnCount);
            default: return run(std::integral_constant<int, 4>{}, turnCount);
        }
    };
    if (turns == 4) return withPairs(std::integral_constant<int, 4>{});
    withPairs(std::integral_constant<int, 1>{});
}
// The sums along each of rows rows from row firstRow (clamped to the
// picture) of pairs pairs of pixels side by side from column (a byte
// offset) on, each pair with its weights of acrossWeights (a weight past
// across counts as 0 whatever acrossWeights holds there): two pixels to a
// register, each row's into along (value, not value / 255). Inlined, so
// that a fixed count of pairs unrolls.
__attribute__((target("avx2,fma"), always_inline)) inline void byteRowPairs(const std::uint8_t* pixels,
                                                                            std::size_t rowBytes, int h, int firstRow,
                                                                            int rows, int column, int pairs, int across,
                                                                            const float* acrossWeights, Lanes* along) {
    constexpr int MostPairs = (MostDirectTaps + 1) / 2;
    pairs = std::min(pairs, MostPairs);
    __m256 weights[MostPairs];
    for (int p = 0; p < pairs; ++p)
        weights[p] = _mm256_blend_ps(_mm256_set1_ps(acrossWeights[2 * p]),
                                     _mm256_set1_ps(2 * p + 1 < across ? acrossWeights[2 * p + 1] : 0.0f), 0xf0);
    for (int j = 0; j < rows; ++j) {
        const std::uint8_t* at =
            pixels + std::size_t(h - 1 - std::clamp(firstRow + j, 0, h - 1)) * rowBytes + std::size_t(column);
        __m256 sum = _mm256_setzero_ps();
        for (int p = 0; p < pairs; ++p) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + 8 * p));
            sum = _mm256_fmadd_ps(weights[p], _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), sum);
        }
        const __m128 part = _mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1));
        std::memcpy(&along[j], &part, sizeof part);
    }
}
// With room for Pairs pairs from column, whose weights past across are 0.
template <int Pairs>
__attribute__((target("avx2,fma"))) void byteRowTaps(const std::uint8_t* pixels, std::size_t rowBytes, int h,
                                                     int firstRow, int rows, int column, const float* acrossWeights,
                                                     Lanes* along) {
    byteRowPairs(pixels, rowBytes, h, firstRow, rows, column, Pairs, 2 * Pairs, acrossWeights, along);
}
// Up to MostDirectTaps pixels across (lookUp's, near the poles).
__attribute__((target("avx2,fma"))) void byteRowsMany(const std::uint8_t* pixels, std::size_t rowBytes, int h,
                                                      int firstRow, int rows, int column, int across,
                                                      const float* acrossWeights, Lanes* along) {
    byteRowPairs(pixels, rowBytes, h, firstRow, rows, column, (across + 1) / 2, across, acrossWeights, along);
}
__attribute__((target("avx2,fma"))) void byteRowsWide(const std::uint8_t* pixels, std::size_t rowBytes, int h,
                                                      int firstRow, int rows, int column, int across,
                                                      const float* acrossWeights, Lanes* along) {
    static_assert(FixedTaps == 8);
    switch ((across + 1) / 2) {
        case 1: return byteRowTaps<1>(pixels, rowBytes, h, firstRow, rows, column, acrossWeights, along);
        case 2: return byteRowTaps<2>(pixels, rowBytes, h, firstRow, rows, column, acrossWeights, along);
        case 3: return byteRowTaps<3>(pixels, rowBytes, h, firstRow, rows, column, acrossWeights, along);
        case 4: return byteRowTaps<4>(pixels, rowBytes, h, firstRow, rows, column, acrossWeights, along);
        default: return byteRowsMany(pixels, rowBytes, h, firstRow, rows, column, across, acrossWeights, along);
    }
}
const bool WideRegisters = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
const bool WideRegisters = false;
void byteRunWide(const std::uint8_t*, std::size_t, int, int, int, const float*, const int*, int, int, const float*,
                 float*, std::size_t) {}
void byteRowsWide(const std::uint8_t*, std::size_t, int, int, int, int, int, const float*, Lanes*) {}
#endif

// The same for a footprint of at least 2 * Reach + 2 pixels: the pixels
// near its two edges with their own weights, those between them whole.
struct WideTaps {
    int lowFirst, lowCount, innerFirst, innerCount, highFirst, highCount;
    float low[2 * Reach + 1], inner, high[2 * Reach + 1];
};
WideTaps wideWeights(double centre, double width) {
    const double low = centre - width / 2, high = centre + width / 2;
    WideTaps t;
    t.lowFirst = int(std::floor(low - Reach)) + 1;
    t.innerFirst = int(std::ceil(low + Reach));
    t.highFirst = int(std::floor(high - Reach)) + 1;
    t.lowCount = t.innerFirst - t.lowFirst;
    t.innerCount = t.highFirst - t.innerFirst;
    t.highCount = int(std::ceil(high + Reach)) - t.highFirst;
    double sum = t.innerCount;
    double low_[2 * Reach + 1], high_[2 * Reach + 1];
    for (int k = 0; k < t.lowCount; ++k) sum += low_[k] = 1 - kernelIntegral(float(low - (t.lowFirst + k)));
    for (int k = 0; k < t.highCount; ++k) sum += high_[k] = kernelIntegral(float(high - (t.highFirst + k)));
    for (int k = 0; k < t.lowCount; ++k) t.low[k] = float(low_[k] / sum);
    for (int k = 0; k < t.highCount; ++k) t.high[k] = float(high_[k] / sum);
    t.inner = float(1 / sum);
    return t;
}

int wrapped(int i, int n) {
    if (i >= 0 && i < n) return i;
    if (i < 0 && i >= -n) return i + n;
    if (i >= n && i < 2 * n) return i - n;
    return ((i % n) + n) % n;
}

// Where pixels first to first + n - 1 of a face row at height t look in a
// panorama of w x h pixels (xs, ys, pixel units) and the width and height of
// each pixel's footprint there, from the rates at which longitude and
// latitude change along the face: the footprint's own spread along each
// axis (the root of the sum of the squares of the two edges' extents), the
// width of a box of the same spread, less the panorama pixel's own. Down,
// the pixels are those of the face column at s = t instead (rows counted
// from the top), and only ys and heights are made: for a plane whose up is
// vertical, xs and widths are each column's own. A loop without branches
// that the compiler vectorises, also for the wider registers where the
// processor has them; without fused multiply-adds (not asked for), both give
// the same values, and a pixel's are the same bit for bit either way. In
// floats, twice the lanes: their error, a thousandth of a pixel at 8192
// pixels, lies far below the atan2's and far below what the kernel shows.
template <bool Down>
inline __attribute__((always_inline)) void footprintsOf(const FaceFrame& plane, double t, int size, int first, int n,
                                                        int w, int h, double* __restrict xs, double* __restrict ys,
                                                        double* __restrict widths, double* __restrict heights) {
    using std::numbers::pi;
    struct Point {
        float x, y, z;
    };
    const auto floats = [](Vec3 v, double scale) {
        return Point{float(v.x * scale), float(v.y * scale), float(v.z * scale)};
    };
    const Point origin = floats(plane.origin, 1), along = floats(plane.along, 1), up = floats(plane.up, 1);
    const Point a = floats(plane.along, 1.0 / size), b = floats(plane.up, 1.0 / size);
    const float perLongitude = float(w / (2 * pi)), perLatitude = float(h / pi), fixed = float(t);
    // Down a column of such a plane, x and z are the column's (the same
    // values as along a row, which adds up's zeros to them).
    const Point column{origin.x + fixed * along.x, 0, origin.z + fixed * along.z};
    const auto point = [&](int i) {
        const double at = (first + i + 0.5) / size;
        if constexpr (Down) return Point{column.x, origin.y + fixed * along.y + float(1 - at) * up.y, column.z};
        const float s = float(at);
        return Point{origin.x + s * along.x + fixed * up.x, origin.y + s * along.y + fixed * up.y,
                     origin.z + s * along.z + fixed * up.z};
    };
    for (int i = 0; i < n; ++i) {
        const Point d = point(i);
        if constexpr (!Down) xs[i] = panoramaU(d.x, d.z) * float(w) - 0.5f;
        ys[i] = panoramaV(d.x, d.y, d.z) * float(h) - 0.5f;
    }
    for (int i = 0; i < n; ++i) {
        const Point d = point(i);
        const float across = std::max(d.x * d.x + d.z * d.z, 1e-30f), r = std::sqrt(across);
        const float all = across + d.y * d.y;
        // (Two divisions instead of four.)
        const float perAcross = 1 / across, perAll = 1 / (r * all);
        if constexpr (!Down) {
            const float longitudeA = (d.z * a.x - d.x * a.z) * perAcross;
            const float longitudeB = (d.z * b.x - d.x * b.z) * perAcross;
            widths[i] = std::min(
                beyondOwnPixel(perLongitude * perLongitude * (longitudeA * longitudeA + longitudeB * longitudeB)),
                float(w));
        }
        const float latitudeA = (across * a.y - d.y * (d.x * a.x + d.z * a.z)) * perAll;
        const float latitudeB = (across * b.y - d.y * (d.x * b.x + d.z * b.z)) * perAll;
        heights[i] = beyondOwnPixel(perLatitude * perLatitude * (latitudeA * latitudeA + latitudeB * latitudeB));
    }
}
__attribute__((target_clones("avx2", "default"))) void panoramaFootprints(const FaceFrame& plane, double t, bool down,
                                                                          int size, int first, int n, int w, int h,
                                                                          double* xs, double* ys, double* widths,
                                                                          double* heights) {
    if (down) return footprintsOf<true>(plane, t, size, first, n, w, h, xs, ys, widths, heights);
    footprintsOf<false>(plane, t, size, first, n, w, h, xs, ys, widths, heights);
}

// The widest footprint, along a row, of a face pixel of faceSize pixels at
// this latitude: a face pixel spans at most 2 / faceSize radians each way
// (at the face's centre), its footprint's spread at most the root of twice
// the square of that.
double widestFootprint(double latitude, int w, int faceSize) {
    return std::sqrt(2.0) * 2.0 / faceSize * (w / (2 * std::numbers::pi)) / std::max(std::cos(latitude), 1e-9);
}

} // namespace

template <class Image>
PanoramaOf<Image>::PanoramaOf(Image panorama, int faceSize) : PanoramaOf(std::move(panorama), faceSize, false) {}
template <class Image>
PanoramaOf<Image>::PanoramaOf(Image panorama, int faceSize, RowsToCome)
    : PanoramaOf(std::move(panorama), faceSize, true) {}
template <class Image>
PanoramaOf<Image>::PanoramaOf(Image panorama, int faceSize, bool rowsToCome)
    : panorama_(std::move(panorama)), faceSize_(faceSize) {
    using std::numbers::pi;
    const int w = panorama_.width, h = panorama_.height;
    // Running sums for the rows that lookups of wide footprints read: rows
    // near enough the poles that a face pixel within the reach of the
    // kernel (and of its footprint) down the column may span that many.
    const double reachDown = std::sqrt(2.0) * 2.0 / faceSize * (h / pi) / 2 + Reach + 1;
    sumsAt_.assign(size_t(h), -1);
    std::vector<int> rows;
    for (int y = 0; y < h; ++y) {
        const double polewards = y < h / 2 ? y + 0.5 - reachDown : y + 0.5 + reachDown;
        const double latitude = std::min(std::fabs(0.5 - polewards / h) * pi, pi / 2);
        if (widestFootprint(latitude, w, faceSize) > WideFootprint) {
            sumsAt_[size_t(y)] = std::int64_t(rows.size()) * (w + 1) * 3;
            rows.push_back(y);
        }
    }
    sums_.resize(rows.size() * size_t(w + 1) * 3);
    if (!rowsToCome) parallelFor(int(rows.size()), [&](int i) { sumRow(rows[size_t(i)]); });
}

template <class Image>
void PanoramaOf<Image>::sumRow(int y) {
    if (sumsAt_[size_t(y)] < 0) return;
    Sum* sum = &sums_[size_t(sumsAt_[size_t(y)])];
    const auto* pixel = panorama_.at(0, y);
    sum[0] = sum[1] = sum[2] = 0;
    for (int x = 0; x < panorama_.width; ++x, pixel += StepOf<Image>, sum += 3)
        for (int c = 0; c < 3; ++c) sum[3 + c] = sum[c] + Sum(pixel[c]);
}

template <class Image>
void PanoramaOf<Image>::rowsArrived(int first, int end) {
    for (int y = std::max(first, 0); y < std::min(end, panorama_.height); ++y) sumRow(y);
}

template <class Image>
int PanoramaOf<Image>::lastRowFor(const FaceFrame& f, int size, int left, int top, int width, int height) const {
    const int h = panorama_.height;
    // Latitude has no low point within a tile but at the nadir: elsewhere
    // the lowest the tile looks lies on its edge.
    const double det = f.along.x * f.up.z - f.along.z * f.up.x;
    if (std::fabs(det) > 1e-12) {
        const double s = (-f.origin.x * f.up.z + f.origin.z * f.up.x) / det;
        const double t = (-f.along.x * f.origin.z + f.along.z * f.origin.x) / det;
        const Vec3 p = pointOf(f, s, t);
        const double s0 = double(left) / size, s1 = double(left + width) / size;
        const double t0 = 1 - double(top + height) / size, t1 = 1 - double(top) / size;
        if (p.y < 0 && s >= s0 && s <= s1 && t >= t0 && t <= t1) return h - 1;
    }
    double lowest = 0;
    const auto look = [&](int column, int row) {
        const PanoramaPoint p = panoramaPoint(pointOf(f, (column + 0.5) / size, 1 - (row + 0.5) / size));
        lowest = std::max(lowest, pixelOf(p.v, h));
    };
    for (int i = 0; i < width; ++i) look(left + i, top), look(left + i, top + height - 1);
    for (int j = 0; j < height; ++j) look(left, top + j), look(left + width - 1, top + j);
    // The footprint's height at most, and the kernel's reach.
    const double below = std::sqrt(2.0) * 2.0 / size * (h / std::numbers::pi) / 2 + Reach + 1;
    return int(std::min(double(h - 1), std::ceil(lowest + below)));
}

template <class Image>
void PanoramaOf<Image>::directTaps(int downFirst, int downCount, const float* downWeights, int acrossFirst,
                                   int acrossCount, const float* acrossWeights, float* rgb) const {
    using Value = std::remove_const_t<std::remove_reference_t<decltype(*panorama_.at(0, 0))>>;
    constexpr int Step = StepOf<Image>;
    const int w = panorama_.width, h = panorama_.height;
    // Side by side within the row but at the seam (as in sampleRun): along
    // the rows two pixels to a register, then down them.
    if constexpr (std::is_same_v<Image, EightBitImage>) {
        if (WideRegisters && downCount <= FewRows && acrossFirst >= 0 && acrossFirst + (acrossCount + 1) / 2 * 2 <= w) {
            Lanes along[FewRows];
            byteRowsWide(panorama_.pixels.get(), size_t(w) * 4, h, downFirst, downCount, acrossFirst * 4, acrossCount,
                         acrossWeights, along);
            Lanes sum = {0, 0, 0, 0};
            for (int j = 0; j < downCount; ++j) sum += downWeights[j] * along[j];
            for (int c = 0; c < 3; ++c) rgb[c] = sum[c] * UnitOf<Image>;
            return;
        }
    }
    int columns[MostDirectTaps];
    for (int k = 0; k < acrossCount; ++k) columns[k] = wrapped(acrossFirst + k, w) * Step;
    Lanes sum = {0, 0, 0, 0};
    for (int j = 0; j < downCount; ++j) {
        const Value* line = panorama_.at(0, std::clamp(downFirst + j, 0, h - 1));
        Lanes part = {0, 0, 0, 0};
        for (int k = 0; k < acrossCount; ++k) part += acrossWeights[k] * lanesOf(line + columns[k]);
        sum += downWeights[j] * part;
    }
    for (int c = 0; c < 3; ++c) rgb[c] = sum[c] * UnitOf<Image>;
}

template <class Image>
void PanoramaOf<Image>::lookUp(double x, double y, double width, double height, float* rgb) const {
    using Value = std::remove_const_t<std::remove_reference_t<decltype(*panorama_.at(0, 0))>>;
    constexpr int Step = StepOf<Image>;
    const int w = panorama_.width, h = panorama_.height;
    width = std::clamp(width, NarrowestFootprint, double(w));
    height = std::max(height, NarrowestFootprint);
    // The weights down the column on the stack, unless the face is far
    // coarser than the panorama.
    float fewRows[FewRows];
    std::vector<float> manyRows;
    const AxisTaps down = axisTaps(y, height);
    float* downWeights = fewRows;
    if (down.count > FewRows) {
        manyRows.resize(size_t(down.count));
        downWeights = manyRows.data();
    }
    axisWeights(y, height, down, downWeights);
    float total[3] = {0, 0, 0};
    const auto add = [&](float weight, const float* part) {
        for (int c = 0; c < 3; ++c) total[c] += weight * part[c];
    };
    if (width <= WideFootprint) {
        const AxisTaps across = axisTaps(x, width);
        float acrossWeights[MostDirectTaps];
        axisWeights(x, width, across, acrossWeights);
        return directTaps(down.first, down.count, downWeights, across.first, across.count, acrossWeights, rgb);
    }
    // Wide footprints, near the poles.
    {
        const WideTaps across = wideWeights(x, width);
        for (int j = 0; j < down.count; ++j) {
            const int row = std::clamp(down.first + j, 0, h - 1);
            const Value* line = panorama_.at(0, row);
            float sum[3] = {0, 0, 0};
            for (int k = 0; k < across.lowCount; ++k)
                for (int c = 0; c < 3; ++c)
                    sum[c] += across.low[k] * float(line[wrapped(across.lowFirst + k, w) * Step + c]);
            for (int k = 0; k < across.highCount; ++k)
                for (int c = 0; c < 3; ++c)
                    sum[c] += across.high[k] * float(line[wrapped(across.highFirst + k, w) * Step + c]);
            // The whole pixels, from the row's running sums where it has
            // them (wrapping at most once: the footprint is at most w wide).
            Sum inner[3] = {0, 0, 0};
            const int start = wrapped(across.innerFirst, w), count = std::min(across.innerCount, w);
            if (const std::int64_t at = sumsAt_[size_t(row)]; at >= 0) {
                const Sum* sums = &sums_[size_t(at)];
                const auto span = [&](int from, int to) { // pixels from to to - 1
                    for (int c = 0; c < 3; ++c) inner[c] += sums[size_t(to) * 3 + c] - sums[size_t(from) * 3 + c];
                };
                if (start + count <= w) {
                    span(start, start + count);
                } else {
                    span(start, w);
                    span(0, start + count - w);
                }
            } else {
                for (int k = 0; k < count; ++k)
                    for (int c = 0; c < 3; ++c) inner[c] += Sum(line[wrapped(start + k, w) * Step + c]);
            }
            for (int c = 0; c < 3; ++c) sum[c] += across.inner * float(inner[c]);
            add(downWeights[j], sum);
        }
    }
    for (int c = 0; c < 3; ++c) rgb[c] = total[c] * UnitOf<Image>;
}

template <class Image>
void PanoramaOf<Image>::sample(Vec3 direction, float* rgb) const {
    // Without a face around it, a direction has the footprint of a pixel at
    // a face's centre.
    const int w = panorama_.width, h = panorama_.height;
    const PanoramaPoint p = panoramaPoint(direction);
    const double latitude = (0.5 - p.v) * std::numbers::pi;
    const double width = widestFootprint(latitude, w, faceSize_) / std::sqrt(2.0);
    const double height = 2.0 / faceSize_ * (h / std::numbers::pi);
    lookUp(pixelOf(p.u, w), pixelOf(p.v, h), beyondOwnPixel(width * width), beyondOwnPixel(height * height), rgb);
}

template <class Image>
void PanoramaOf<Image>::sampleRun(const FaceFrame& f, double t, int size, int first, int count, float* rgb) const {
    lookUpRun(f, t, size, first, count, 1, rgb, 0);
}

template <class Image>
void PanoramaOf<Image>::lookUpRun(const FaceFrame& f, double t, int size, int first, int count, int turns, float* rgb,
                                  size_t apart) const {
    // Where each pixel looks and how far, in a loop without branches that
    // the compiler vectorises; then the lookups, each quarter turn's a
    // quarter of the panorama further along its rows.
    const int w = panorama_.width, quarter = w / 4;
    const auto along = [&](int turn, double x) {
        x += turn * quarter;
        return x >= w - 0.5 ? x - w : x;
    };
    constexpr int Chunk = 64;
    for (int start = 0; start < count; start += Chunk) {
        const int n = std::min(Chunk, count - start);
        double xs[Chunk], ys[Chunk], widths[Chunk], heights[Chunk];
        panoramaFootprints(f, t, false, size, first + start, n, panorama_.width, panorama_.height, xs, ys, widths,
                           heights);
        if constexpr (std::is_same_v<Image, EightBitImage>) {
            // The common case at once: footprints of a few taps each way,
            // their weights in one pass over the chunk.
            AxisTaps across[Chunk], down[Chunk];
            float lows[2 * Chunk], highs[2 * Chunk], scales[2 * Chunk];
            chunkAxisTaps(n, xs, widths, double(w), across, lows, highs, scales);
            chunkAxisTaps(n, ys, heights, HUGE_VAL, down, lows + Chunk, highs + Chunk, scales + Chunk);
            float acrossWeights[Chunk * FixedTaps], downWeights[Chunk * FixedTaps];
            batchWeights(n, lows, highs, scales, across, acrossWeights);
            batchWeights(n, lows + Chunk, highs + Chunk, scales + Chunk, down, downWeights);
            for (int i = 0; i < n; ++i) {
                // Footprints too wide along the row for one register of
                // weights (near the poles) have theirs made here, once for
                // all turns; those wider still and those too high for one,
                // by lookUp.
                const bool direct = down[i].count <= FixedTaps && widths[i] <= WideFootprint;
                const float* weightsAcross = acrossWeights + i * FixedTaps;
                float manyAcross[MostDirectTaps];
                if (direct && across[i].count > FixedTaps) {
                    edgeWeights(lows[i], highs[i], across[i].count, manyAcross);
                    weightsAcross = manyAcross;
                }
                // Where each turn's taps start, and whether they lie side
                // by side within the row (and not at the row's last pixel,
                // where a pair would run past it): as one, if all do.
                int from[4];
                bool allInRow = WideRegisters && direct && across[i].count <= FixedTaps;
                for (int turn = 0; turn < turns; ++turn) {
                    from[turn] = across[i].first + turn * quarter;
                    if (from[turn] >= w) from[turn] -= w;
                    allInRow = allInRow && from[turn] >= 0 && from[turn] + (across[i].count + 1) / 2 * 2 <= w;
                }
                if (allInRow) {
                    int columns[4];
                    for (int turn = 0; turn < turns; ++turn) columns[turn] = from[turn] * 4;
                    byteRunWide(panorama_.pixels.get(), size_t(w) * 4, panorama_.height, down[i].first, down[i].count,
                                downWeights + i * FixedTaps, columns, turns, across[i].count, weightsAcross,
                                rgb + size_t(start + i) * 3, apart);
                    continue;
                }
                for (int turn = 0; turn < turns; ++turn) {
                    float* out = rgb + size_t(turn) * apart + size_t(start + i) * 3;
                    if (!direct) {
                        lookUp(along(turn, xs[i]), ys[i], widths[i], heights[i], out);
                        continue;
                    }
                    directTaps(down[i].first, down[i].count, downWeights + i * FixedTaps, from[turn], across[i].count,
                               weightsAcross, out);
                }
            }
            continue;
        }
        for (int turn = 0; turn < turns; ++turn)
            for (int i = 0; i < n; ++i)
                lookUp(along(turn, xs[i]), ys[i], widths[i], heights[i],
                       rgb + size_t(turn) * apart + size_t(start + i) * 3);
    }
}

namespace {
// sampleTile's columns and rows at once, at most.
constexpr int TileSide = 64;
// Whether f's up is vertical: a side face, turned about the vertical at most.
bool upright(const FaceFrame& f) { return f.up.x == 0 && f.up.z == 0 && f.up.y != 0; }
} // namespace

template <class Image>
void PanoramaOf<Image>::sampleTile(const FaceFrame& f, int size, int left, int top, int width, int height,
                                   float* rgb) const {
    if (upright(f) && width <= TileSide && height <= TileSide &&
        sampleColumns(f, 1, size, left, top, width, height, rgb))
        return;
    Sky::sampleTile(f, size, left, top, width, height, rgb);
}

template <class Image>
void PanoramaOf<Image>::sampleQuarterTurns(const FaceFrame& f, int size, int left, int top, int width, int height,
                                           float* rgb) const {
    if (panorama_.width % 4 != 0) return Sky::sampleQuarterTurns(f, size, left, top, width, height, rgb);
    const size_t apart = size_t(width) * height * 3;
    if (upright(f)) {
        if (width <= TileSide && height <= TileSide && sampleColumns(f, 4, size, left, top, width, height, rgb)) return;
        return Sky::sampleQuarterTurns(f, size, left, top, width, height, rgb);
    }
    for (int r = 0; r < height; ++r)
        lookUpRun(f, 1 - (top + r + 0.5) / size, size, left, width, 4, rgb + size_t(r) * width * 3, apart);
}

template <class Image>
bool PanoramaOf<Image>::sampleColumns(const FaceFrame& f, int turns, int size, int left, int top, int width, int height,
                                      float* rgb) const {
    using Value = std::remove_const_t<std::remove_reference_t<decltype(*panorama_.at(0, 0))>>;
    constexpr int Step = StepOf<Image>;
    const int w = panorama_.width, h = panorama_.height;
    // Each column's taps and weights across, from the tile's first row: the
    // others give the same, bit for bit, as the up vector adds nothing
    // across. Those of each quarter turn of f are its own.
    double xs[TileSide], ys[TileSide], widths[TileSide], heights[TileSide];
    AxisTaps across[4][TileSide], down[TileSide];
    float lows[TileSide], highs[TileSide], scales[TileSide];
    float acrossWeights[4][TileSide * FixedTaps], downWeights[TileSide * FixedTaps];
    for (int turn = 0; turn < turns; ++turn) {
        panoramaFootprints(quarterTurned(f, turn), 1 - (top + 0.5) / size, false, size, left, width, w, h, xs, ys,
                           widths, heights);
        chunkAxisTaps(width, xs, widths, double(w), across[turn], lows, highs, scales);
        for (int i = 0; i < width; ++i)
            if (across[turn][i].count > FixedTaps) return false;
        batchWeights(width, lows, highs, scales, across[turn], acrossWeights[turn]);
    }
    thread_local std::vector<Lanes> along;
    for (int i = 0; i < width; ++i) {
        // Down the column: each pixel's taps and weights, and the rows
        // they read; a quarter turn changes none of them (bit for bit: it
        // swaps and negates coordinates).
        panoramaFootprints(f, (left + i + 0.5) / size, true, size, top, height, w, h, nullptr, ys, nullptr, heights);
        chunkAxisTaps(height, ys, heights, HUGE_VAL, down, lows, highs, scales);
        int firstRow = std::numeric_limits<int>::max(), endRow = std::numeric_limits<int>::min();
        for (int r = 0; r < height; ++r) {
            if (down[r].count > FixedTaps) return false;
            firstRow = std::min(firstRow, down[r].first);
            endRow = std::max(endRow, down[r].first + down[r].count);
        }
        batchWeights(height, lows, highs, scales, down, downWeights);
        const int rows = endRow - firstRow;
        along.resize(size_t(turns) * rows);
        for (int turn = 0; turn < turns; ++turn) {
            // The sums along those rows (side by side in registers but at
            // the seam, as in sampleRun), for every turn first.
            const AxisTaps taps = across[turn][i];
            const float* weights = acrossWeights[turn] + i * FixedTaps;
            Lanes* sums = along.data() + size_t(turn) * rows;
            bool summed = false;
            if constexpr (std::is_same_v<Image, EightBitImage>) {
                if (WideRegisters && taps.first >= 0 && taps.first + (taps.count + 1) / 2 * 2 <= w) {
                    byteRowsWide(panorama_.pixels.get(), size_t(w) * 4, h, firstRow, rows, taps.first * 4, taps.count,
                                 weights, sums);
                    summed = true;
                }
            }
            if (!summed) {
                int columns[FixedTaps];
                for (int k = 0; k < taps.count; ++k) columns[k] = wrapped(taps.first + k, w) * Step;
                for (int j = 0; j < rows; ++j) {
                    const Value* line = panorama_.at(0, std::clamp(firstRow + j, 0, h - 1));
                    Lanes part = {0, 0, 0, 0};
                    for (int k = 0; k < taps.count; ++k) part += weights[k] * lanesOf(line + columns[k]);
                    sums[j] = part;
                }
            }
        }
        // Then down them for each pixel, the turns' sums side by side: each
        // weight read once for all, and as many sums on their way at once.
        const auto downTheColumn = [&](auto turnCount) {
            constexpr int Turns = decltype(turnCount)::value;
            for (int r = 0; r < height; ++r) {
                const Lanes* from = along.data() + (down[r].first - firstRow);
                const float* weightsDown = downWeights + r * FixedTaps;
                Lanes sum[Turns] = {};
                for (int j = 0; j < down[r].count; ++j)
                    for (int turn = 0; turn < Turns; ++turn)
                        sum[turn] += weightsDown[j] * from[size_t(turn) * rows + j];
                for (int turn = 0; turn < Turns; ++turn) {
                    float* out = rgb + size_t(turn) * width * height * 3 + (size_t(r) * width + size_t(i)) * 3;
                    for (int c = 0; c < 3; ++c) out[c] = sum[turn][c] * UnitOf<Image>;
                }
            }
        };
        if (turns == 4)
            downTheColumn(std::integral_constant<int, 4>{});
        else
            downTheColumn(std::integral_constant<int, 1>{});
    }
    return true;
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

namespace {

// Where the pixels of a tile looked up on some frame land on a face:
// that frame's along and up are the face's along * a + up * b and
// along * c + up * d, about the same centre.
struct Landing {
    int face = 0;
    int a = 1, b = 0, c = 0, d = 1;
    bool inPlace() const { return a == 1 && b == 0 && c == 0 && d == 1; }
    // The face's column and row of the frame's (column, row), both counted
    // as face pictures count them, on faces of size pixels: in twice the
    // pixel units from the centre, so that all stays whole.
    std::pair<int, int> of(int column, int row, int size) const {
        const int x = 2 * column + 1 - size, y = size - 2 * row - 1;
        return {(a * x + c * y + size - 1) / 2, (size - 1 - (b * x + d * y)) / 2};
    }
};

// The face of frames that frame g shows turned in its own plane by whole
// quarters, if one does.
std::optional<Landing> landingOf(const FaceFrame& g, const std::array<FaceFrame, ViewerFaces>& frames) {
    const auto dot = [](Vec3 p, Vec3 q) { return p.x * q.x + p.y * q.y + p.z * q.z; };
    const auto near = [](Vec3 p, Vec3 q) {
        return std::fabs(p.x - q.x) + std::fabs(p.y - q.y) + std::fabs(p.z - q.z) < 1e-9;
    };
    const auto centre = [](const FaceFrame& f) {
        return Vec3{f.origin.x + (f.along.x + f.up.x) / 2, f.origin.y + (f.along.y + f.up.y) / 2,
                    f.origin.z + (f.along.z + f.up.z) / 2};
    };
    for (int face = 0; face < ViewerFaces; ++face) {
        const FaceFrame& f = frames[size_t(face)];
        if (!near(centre(g), centre(f))) continue;
        // Each of g's axes as a whole multiple of f's, if it is one.
        const auto as = [&](Vec3 v, int& first, int& second) {
            first = int(std::lround(dot(v, f.along) / dot(f.along, f.along)));
            second = int(std::lround(dot(v, f.up) / dot(f.up, f.up)));
            return near(v, {first * f.along.x + second * f.up.x, first * f.along.y + second * f.up.y,
                            first * f.along.z + second * f.up.z});
        };
        Landing landing{face};
        if (as(g.along, landing.a, landing.b) && as(g.up, landing.c, landing.d)) return landing;
    }
    return std::nullopt;
}

// A tile to look up: on a face's frame, or on it and its three quarter
// turns, each landing on a face.
struct TileTask {
    FaceFrame frame;
    int turns;
    std::array<Landing, 4> landings;
    int left, top, width, height;
};
constexpr int Tile = 64;
static_assert(Tile <= TileSide, "tiles that a panorama sums by columns");

// renderViewerFaces' tiles. Where the faces' frames are quarter turns of
// one another about the vertical (the four sides, unturned or turned by
// yaw alone) each tile is looked up on all four at once; where a face's
// quarter turn is itself turned in its plane (the top, the bottom), a
// quarter of it is, each tile landing on the three other quarters too.
std::vector<TileTask> tileTasks(const std::array<FaceFrame, ViewerFaces>& frames, int size) {
    std::vector<TileTask> tasks;
    const auto cover = [&](const FaceFrame& frame, int turns, const std::array<Landing, 4>& landings, int across,
                           int down) {
        for (int top = 0; top < down; top += Tile)
            for (int left = 0; left < across; left += Tile)
                tasks.push_back(
                    {frame, turns, landings, left, top, std::min(Tile, across - left), std::min(Tile, down - top)});
    };
    std::array<bool, ViewerFaces> covered{};
    for (int face = 0; face < ViewerFaces; ++face) {
        if (covered[size_t(face)]) continue;
        const FaceFrame& frame = frames[size_t(face)];
        std::array<Landing, 4> landings{Landing{face}};
        int others = 0, itself = 0;
        for (int turn = 1; turn < 4; ++turn) {
            const std::optional<Landing> landing = landingOf(quarterTurned(frame, turn), frames);
            if (!landing) break;
            landings[size_t(turn)] = *landing;
            ++(landing->face == face ? itself : others);
        }
        bool distinct = others == 3;
        for (int i = 1; i < 4; ++i)
            for (int j = 0; j < i; ++j) distinct = distinct && landings[size_t(i)].face != landings[size_t(j)].face;
        if (distinct) {
            for (const Landing& landing : landings) covered[size_t(landing.face)] = true;
            cover(frame, 4, landings, size, size);
        } else if (itself == 3 && size % 2 == 0) {
            cover(frame, 4, landings, size / 2, size / 2);
        } else {
            cover(frame, 1, landings, size, size);
        }
        covered[size_t(face)] = true;
    }
    return tasks;
}

// renderViewerFaces' work. Square tiles of all faces in one queue: the
// pixels of a tile read one compact patch of the sky, also near a
// panorama's poles, where a face row crosses a row of the panorama at every
// pixel; and faces that cost more do not leave cores idle at the end of
// each face. With lastRows, the tasks in the order of the last panorama row
// each needs, each once arriving has that row (none once it failed).
std::array<picture::Picture, ViewerFaces> renderTiles(const Sky& sky, int size, const EightBitCurve& curve,
                                                      std::array<picture::Picture, ViewerFaces> faces,
                                                      const std::vector<TileTask>& tasks,
                                                      const std::vector<int>* lastRows, const ArrivingRows* arriving) {
    // Each picture is zero-filled as it is made: on six cores, not one.
    parallelFor(ViewerFaces, [&](int face) {
        if (faces[face].width != size || faces[face].height != size) faces[face] = picture::Picture(size, size);
    });
    const int count = int(tasks.size());
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[size_t(i)] = i;
    if (lastRows)
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return (*lastRows)[size_t(a)] < (*lastRows)[size_t(b)]; });
    // While rows arrive, half the cores (the more, when odd) render: they
    // keep up with the decoder, which bounds the time (rendering takes
    // under twice its CPU time), and the rest leave it a core of its own.
    // On all cores but its own the workers took 6 % more CPU time, in the
    // same time, waiting for rows and vying for memory.
    const int cores = int(std::thread::hardware_concurrency());
    const int spare = arriving ? cores - std::max(1, (cores + 1) / 2) : 0;
    parallelFor(
        count,
        [&](int next) {
            const int index = order[size_t(next)];
            if (arriving && !arriving->waitFor((*lastRows)[size_t(index)])) return;
            const TileTask& task = tasks[size_t(index)];
            // Whole tiles at once: in bands of 16 rows, the side faces'
            // sums along the rows covered the rows of the kernel's reach
            // above and below each band, and their weights took a call for
            // every 16 pixels (4 % more CPU time). Those values, for all
            // four turns, are 192 KiB: on the heap, once for each worker.
            thread_local std::vector<float> linear;
            linear.resize(size_t(4) * Tile * Tile * 3);
            if (task.turns == 1)
                sky.sampleTile(task.frame, size, task.left, task.top, task.width, task.height, linear.data());
            else
                sky.sampleQuarterTurns(task.frame, size, task.left, task.top, task.width, task.height, linear.data());
            const size_t values = size_t(task.width) * task.height * 3;
            for (int turn = 0; turn < task.turns; ++turn) {
                const Landing& landing = task.landings[size_t(turn)];
                picture::Picture& face = faces[size_t(landing.face)];
                const float* tile = linear.data() + turn * values;
                if (landing.inPlace()) {
                    for (int r = 0; r < task.height; ++r)
                        curve(tile + size_t(r) * task.width * 3, face.at(task.left, task.top + r),
                              size_t(task.width) * 3);
                    continue;
                }
                // Turned, the tile's rows land as lines of pixels a whole
                // step apart: rows read backwards, or columns. The bytes go
                // out a face row after another either way, along memory
                // (down a column, 2 % more CPU time for the whole import).
                std::uint8_t coded[Tile * Tile * 3];
                curve(tile, coded, values);
                const auto [x, y] = landing.of(task.left, task.top, size);
                const auto [acrossX, acrossY] = landing.of(task.left + 1, task.top, size);
                const auto [downX, downY] = landing.of(task.left, task.top + 1, size);
                const std::ptrdiff_t across = (std::ptrdiff_t(acrossY - y) * size + (acrossX - x)) * 3;
                const std::ptrdiff_t down = (std::ptrdiff_t(downY - y) * size + (downX - x)) * 3;
                const bool rowsOnRows = acrossY == y;
                const int lines = rowsOnRows ? task.height : task.width, along = rowsOnRows ? task.width : task.height;
                const std::ptrdiff_t next = rowsOnRows ? down : across, step = rowsOnRows ? across : down;
                for (int line = 0; line < lines; ++line) {
                    std::uint8_t* to = face.at(x, y) + line * next;
                    for (int k = 0; k < along; ++k, to += step) {
                        const std::uint8_t* from =
                            coded + (rowsOnRows ? size_t(line) * task.width + k : size_t(k) * task.width + line) * 3;
                        to[0] = from[0], to[1] = from[1], to[2] = from[2];
                    }
                }
            }
        },
        spare);
    return faces;
}

std::array<FaceFrame, ViewerFaces> turnedFrames(const Rotation& turn) {
    std::array<FaceFrame, ViewerFaces> frames;
    for (int face = 0; face < ViewerFaces; ++face) frames[face] = turned(viewerFaceFrame(face), turn);
    return frames;
}

} // namespace

std::array<picture::Picture, ViewerFaces> renderViewerFaces(const Sky& sky, int size, const EightBitCurve& curve,
                                                            std::array<picture::Picture, ViewerFaces> faces,
                                                            const Rotation& turn) {
    return renderTiles(sky, size, curve, std::move(faces), tileTasks(turnedFrames(turn), size), nullptr, nullptr);
}

void ArrivingRows::arrived(int end) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (end <= end_.load(std::memory_order_relaxed)) return;
    end_.store(end, std::memory_order_release);
    for (Waiter* waiter : waiters_)
        if (waiter->row < end) waiter->woken.notify_one();
}

void ArrivingRows::failed() {
    const std::lock_guard<std::mutex> lock(mutex_);
    failed_.store(true, std::memory_order_release);
    for (Waiter* waiter : waiters_) waiter->woken.notify_one();
}

bool ArrivingRows::waitFor(int row) const {
    if (end_.load(std::memory_order_acquire) > row && !failed_.load(std::memory_order_acquire)) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    Waiter self{row, {}};
    waiters_.push_back(&self);
    self.woken.wait(lock, [&] { return failed_.load() || end_.load() > row; });
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
    return !failed_.load();
}

std::array<picture::Picture, ViewerFaces> renderViewerFacesAsRowsArrive(const EightBitPanoramaSky& sky, int size,
                                                                        const EightBitCurve& curve,
                                                                        const ArrivingRows& arriving,
                                                                        const Rotation& turn) {
    const std::vector<TileTask> tasks = tileTasks(turnedFrames(turn), size);
    std::vector<int> lastRows(tasks.size());
    // A quarter turn changes no latitude, bit for bit: a task's turns read
    // the rows its first does.
    parallelFor(int(tasks.size()), [&](int index) {
        const TileTask& task = tasks[size_t(index)];
        lastRows[size_t(index)] = sky.lastRowFor(task.frame, size, task.left, task.top, task.width, task.height);
    });
    return renderTiles(sky, size, curve, {}, tasks, &lastRows, &arriving);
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
