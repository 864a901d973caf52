// The cube's levels: their sizes, and the smaller levels made from level 0.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cubemap/cube_file.h"
#include "cubemap/texels.h"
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
// same as rounding the sRGB code to the nearest step. A table over the
// light in 2^16 steps gives the value at the start of each step; no step
// holds more than one threshold (they lie at least 1/3300 apart), so one
// comparison finishes the rounding.
struct SrgbTables {
    std::array<float, 256> linear;
    std::array<double, 256> thresholds; // the last one never reached
    std::vector<std::uint8_t> byStep = std::vector<std::uint8_t>(Steps + 1);
    static constexpr int Steps = 65536;
    SrgbTables() {
        for (int v = 0; v < 256; ++v) linear[size_t(v)] = float(srgbDecode(v / 255.0));
        for (int v = 1; v < 256; ++v) thresholds[size_t(v - 1)] = srgbDecode((v - 0.5) / 255.0);
        thresholds[255] = 2;
        for (int i = 0; i <= Steps; ++i) byStep[size_t(i)] = search(double(i) / Steps);
    }
    std::uint8_t search(double light) const {
        return std::uint8_t(std::upper_bound(thresholds.begin(), thresholds.end() - 1, light) - thresholds.begin());
    }
    std::uint8_t encode(double light) const {
        if (!(light > 0)) return 0;
        if (light >= 1) return 255;
        std::uint8_t v = byStep[size_t(light * Steps)];
        return light >= thresholds[v] ? std::uint8_t(v + 1) : v;
    }
};
const SrgbTables& srgbTables() {
    static const SrgbTables tables;
    return tables;
}

// The same rounding in whole numbers, for the mean of four values. Every
// table light is a float of at least 2^-12 (or 0), so a multiple of 2^-35:
// four of them add up exactly in 64 bits, and the sum S stands for the
// mean S / 2^37, which the double sum gives exactly too. The step of the
// mean is then S >> 21, and a threshold t is reached when S >= ceil(t * 2^37).
struct SrgbSums {
    static constexpr int Shift = 35;
    std::array<std::int64_t, 256> fixed;      // the light of each value, times 2^35
    std::array<std::int64_t, 256> thresholds; // as sums of four
    SrgbSums() {
        const SrgbTables& tables = srgbTables();
        for (int v = 0; v < 256; ++v) {
            fixed[size_t(v)] = std::int64_t(std::ldexp(double(tables.linear[size_t(v)]), Shift));
            thresholds[size_t(v)] = std::int64_t(std::ceil(std::ldexp(tables.thresholds[size_t(v)], Shift + 2)));
        }
    }
    std::uint8_t encode(std::int64_t sum) const {
        if (sum <= 0) return 0;
        if (sum >= std::int64_t(1) << (Shift + 2)) return 255;
        const std::uint8_t v = srgbTables().byStep[size_t(sum >> (Shift + 2 - 16))];
        return sum >= thresholds[v] ? std::uint8_t(v + 1) : v;
    }
};
const SrgbSums& srgbSums() {
    static const SrgbSums sums;
    return sums;
}

// 8-bit faces of even sides halved: each value the mean of four in linear
// light, as nextLevel makes it, in whole numbers a row at a time.
std::vector<Picture> halvedEightBit(const std::vector<Picture>& above) {
    const SrgbSums& sums = srgbSums();
    const int w = above[0].width, h = above[0].height, nw = w / 2, nh = h / 2, faces = int(above.size());
    std::vector<Picture> level;
    for (int f = 0; f < faces; ++f) level.push_back(Picture(nw, nh));
    texels::forEachJob(faces * nh, std::size_t(w) * h * faces, [&](int job) {
        const int f = job / nh, y = job % nh;
        const std::uint8_t* top = above[size_t(f)].at(0, 2 * y);
        const std::uint8_t* bottom = top + std::size_t(w) * 3;
        std::uint8_t* out = level[size_t(f)].at(0, y);
        for (int x = 0; x < nw; ++x, top += 6, bottom += 6, out += 3)
            for (int c = 0; c < 3; ++c)
                out[c] = sums.encode(sums.fixed[top[c]] + sums.fixed[top[c + 3]] + sums.fixed[bottom[c]] +
                                     sums.fixed[bottom[c + 3]]);
    });
    return level;
}

// Makes the next level of every face from the one before, a row at a time
// on every core. light(face, x, y, c) gives the linear light of a source
// value; store(face, x, y, c, mean) writes the result.
template <typename Face, typename Light, typename Store>
std::vector<Face> nextLevel(const std::vector<Face>& above, Light light, Store store) {
    const int w = above[0].width, h = above[0].height;
    if (w % 2 == 0 && h % 2 == 0) { // the common case: each pixel the mean of four
        const int nw = w / 2, nh = h / 2, faces = int(above.size());
        std::vector<Face> level;
        for (int f = 0; f < faces; ++f) level.push_back(Face(nw, nh));
        texels::forEachJob(faces * nh, std::size_t(w) * h * faces, [&](int job) {
            const int f = job / nh, y = job % nh;
            const Face& from = above[size_t(f)];
            for (int x = 0; x < nw; ++x)
                for (int c = 0; c < 3; ++c)
                    store(level[size_t(f)], x, y, c,
                          0.25 * (double(light(from, 2 * x, 2 * y, c)) + light(from, 2 * x + 1, 2 * y, c) +
                                  light(from, 2 * x, 2 * y + 1, c) + light(from, 2 * x + 1, 2 * y + 1, c)));
        });
        return level;
    }
    const auto across = halvingTaps(w), down = halvingTaps(h);
    const int nw = int(across.size()), nh = int(down.size()), faces = int(above.size());
    std::vector<Face> level;
    for (int f = 0; f < faces; ++f) level.push_back(Face(nw, nh));
    texels::forEachJob(faces * nh, std::size_t(w) * h * faces, [&](int job) {
        const int f = job / nh, y = job % nh;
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

int mipLevelCount(int width, int height) {
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side /= 2) ++levels;
    return levels;
}

void addMipLevels(CubeLevels& cube) {
    if (cube.levels() == 0 || cube.faces() == 0) return;
    CubeLevels below = texels::levelsBelow(cube);
    if (cube.highDynamicRange()) {
        cube.linear.resize(1);
        for (auto& level : below.linear) cube.linear.push_back(std::move(level));
    } else {
        cube.eightBit.resize(1);
        for (auto& level : below.eightBit) cube.eightBit.push_back(std::move(level));
    }
}

namespace texels {

void checkMipSource(const CubeLevels& cube) {
    if (cube.levels() == 0 || cube.faces() == 0) throw picture::Error("cannot make mip levels: the cube has no faces");
    // Every face of level 0 as large as the first, or the halving would read past a smaller one.
    const int w = cube.size(), h = cube.height();
    const auto fits = [&](const auto& face) {
        return face.width == w && face.height == h && face.rgb.size() == std::size_t(w) * std::size_t(h) * 3;
    };
    const bool same = cube.highDynamicRange() ? std::all_of(cube.linear[0].begin(), cube.linear[0].end(), fits)
                                              : std::all_of(cube.eightBit[0].begin(), cube.eightBit[0].end(), fits);
    if (w < 1 || h < 1 || !same)
        throw picture::Error("cannot make mip levels: the faces of level 0 differ in size or are empty");
    if (!cube.eightBit.empty() && !cube.linear.empty())
        throw picture::Error("cannot make mip levels: the cube holds both 8-bit and float faces");
}

CubeLevels levelsBelow(const CubeLevels& cube) {
    checkMipSource(cube);
    CubeLevels below;
    // Each level from the one above it: level 0, then the last one made.
    if (cube.highDynamicRange()) {
        const auto* above = &cube.linear[0];
        while ((*above)[0].width > 1 || (*above)[0].height > 1) {
            below.linear.push_back(nextLevel(
                *above, [](const FloatImage& f, int x, int y, int c) { return double(f.at(x, y)[c]); },
                [](FloatImage& f, int x, int y, int c, double mean) { f.at(x, y)[c] = float(mean); }));
            above = &below.linear.back();
        }
        return below;
    }
    const SrgbTables& tables = srgbTables();
    const auto* above = &cube.eightBit[0];
    while ((*above)[0].width > 1 || (*above)[0].height > 1) {
        if ((*above)[0].width % 2 == 0 && (*above)[0].height % 2 == 0)
            below.eightBit.push_back(halvedEightBit(*above));
        else
            below.eightBit.push_back(nextLevel(
                *above, [&tables](const Picture& f, int x, int y, int c) { return tables.linear[f.at(x, y)[c]]; },
                [&tables](Picture& f, int x, int y, int c, double mean) { f.at(x, y)[c] = tables.encode(mean); }));
        above = &below.eightBit.back();
    }
    return below;
}

} // namespace texels

} // namespace cubemap
