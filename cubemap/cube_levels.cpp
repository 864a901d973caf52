// The cube's levels: their sizes, and the smaller levels made from level 0.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "cubemap/cube_file.h"
#include "cubemap/resample.h"
#include "cubemap/tone.h"

namespace cubemap {
namespace {

using picture::FloatImage;
using picture::Picture;

// Where each pixel of a side halved (rounded down, at least 1) takes its
// light from: the source pixels under it, by how much of each it covers.
struct Tap {
    int from;
    double weight;
};
std::vector<std::vector<Tap>> halvingTaps(int size) {
    const int smaller = std::max(1, size / 2);
    const double ratio = double(size) / smaller;
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(smaller));
    for (int i = 0; i < smaller; ++i) {
        const double begin = i * ratio, end = (i + 1) * ratio;
        for (int s = int(begin); s < size && s < end; ++s) {
            const double covered = std::min(end, s + 1.0) - std::max(begin, double(s));
            if (covered > 1e-12) taps[size_t(i)].push_back({s, covered / ratio});
        }
    }
    return taps;
}

// 8-bit values by linear light, and the linear light at which each value
// begins: a value is the number of thresholds at or below its light, the
// same as rounding the sRGB code to the nearest step.
struct SrgbTables {
    static constexpr int Buckets = 4096;
    std::array<double, 256> linear;
    std::array<double, 255> thresholds;
    // The value at the start of each of Buckets equal steps of light from 0
    // to 1, where encode begins its search: a step or two from the answer,
    // instead of a binary search over all 255 thresholds for each of the
    // tens of millions of values a cube's levels have.
    std::array<std::uint8_t, Buckets + 1> start;
    SrgbTables() {
        for (int v = 0; v < 256; ++v) linear[size_t(v)] = srgbDecode(v / 255.0);
        for (int v = 1; v < 256; ++v) thresholds[size_t(v - 1)] = srgbDecode((v - 0.5) / 255.0);
        for (int b = 0; b <= Buckets; ++b)
            start[size_t(b)] = std::uint8_t(
                std::upper_bound(thresholds.begin(), thresholds.end(), double(b) / Buckets) - thresholds.begin());
    }
    // The number of thresholds at or below light.
    std::uint8_t encode(double light) const {
        if (!(light > 0)) return 0;
        if (light >= 1) return 255;
        int v = start[size_t(light * Buckets)];
        while (v < 255 && thresholds[size_t(v)] <= light) ++v;
        return std::uint8_t(v);
    }
};
const SrgbTables& srgbTables() {
    static const SrgbTables tables;
    return tables;
}

// Makes the next level of every face from the one before, a row at a time
// on every core. light(face, x, y, c) gives the linear light of a source
// value; store(face, x, y, c, mean) writes the result.
template <typename Face, typename Light, typename Store>
std::vector<Face> nextLevel(const std::vector<Face>& above, Light light, Store store) {
    const int w = above[0].width, h = above[0].height;
    const auto across = halvingTaps(w), down = halvingTaps(h);
    const int nw = int(across.size()), nh = int(down.size()), faces = int(above.size());
    std::vector<Face> level;
    for (int f = 0; f < faces; ++f) level.push_back(Face(nw, nh));
    // Sides that halve exactly (all but odd ones) take the mean of 2 x 2
    // pixels: the same sum, without the loops over taps.
    const bool exact = w % 2 == 0 && h % 2 == 0;
    parallelFor(faces * nh, [&](int job) {
        const int f = job / nh, y = job % nh;
        const Face& from = above[size_t(f)];
        if (exact) {
            for (int x = 0; x < nw; ++x)
                for (int c = 0; c < 3; ++c)
                    store(level[size_t(f)], x, y, c,
                          0.25 * light(from, 2 * x, 2 * y, c) + 0.25 * light(from, 2 * x + 1, 2 * y, c) +
                              0.25 * light(from, 2 * x, 2 * y + 1, c) + 0.25 * light(from, 2 * x + 1, 2 * y + 1, c));
            return;
        }
        for (int x = 0; x < nw; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (const Tap& ty : down[size_t(y)])
                    for (const Tap& tx : across[size_t(x)])
                        sum += ty.weight * tx.weight * light(above[size_t(f)], tx.from, ty.from, c);
                store(level[size_t(f)], x, y, c, sum);
            }
    });
    return level;
}

} // namespace

int CubeLevels::faces() const {
    if (highDynamicRange()) return linear[0].empty() ? 0 : int(linear[0].size());
    return eightBit.empty() ? 0 : int(eightBit[0].size());
}

int CubeLevels::size() const {
    if (highDynamicRange()) return linear[0].empty() ? 0 : linear[0][0].width;
    return eightBit.empty() || eightBit[0].empty() ? 0 : eightBit[0][0].width;
}

int CubeLevels::height() const {
    if (highDynamicRange()) return linear[0].empty() ? 0 : linear[0][0].height;
    return eightBit.empty() || eightBit[0].empty() ? 0 : eightBit[0][0].height;
}

void addMipLevels(CubeLevels& cube) {
    if (cube.levels() == 0 || cube.faces() == 0) return;
    if (cube.highDynamicRange()) {
        cube.linear.resize(1);
        while (cube.linear.back()[0].width > 1 || cube.linear.back()[0].height > 1)
            cube.linear.push_back(nextLevel(
                cube.linear.back(), [](const FloatImage& f, int x, int y, int c) { return double(f.at(x, y)[c]); },
                [](FloatImage& f, int x, int y, int c, double mean) { f.at(x, y)[c] = float(mean); }));
        return;
    }
    const SrgbTables& tables = srgbTables();
    cube.eightBit.resize(1);
    while (cube.eightBit.back()[0].width > 1 || cube.eightBit.back()[0].height > 1)
        cube.eightBit.push_back(nextLevel(
            cube.eightBit.back(),
            [&tables](const Picture& f, int x, int y, int c) { return tables.linear[f.at(x, y)[c]]; },
            [&tables](Picture& f, int x, int y, int c, double mean) { f.at(x, y)[c] = tables.encode(mean); }));
}

} // namespace cubemap
