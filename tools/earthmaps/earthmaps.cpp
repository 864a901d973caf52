// earthmaps: draws a day map and a night map of a made-up planet in the
// equirectangular layout of earth maps (twice as wide as high, north up), for
// daynight's sample data. By day: oceans deepening away from the coasts,
// continents with forests, grassland, deserts, mountains and ice caps, lit
// from the north-west. By night: the same planet dark, with the lights of
// towns and cities crowding along coasts and in temperate lowlands.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pictures/picture.h"
#include "program_info.h"

namespace {

using picture::Picture;

constexpr double pi = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y, k * a.z}; }

// -- noise, sampled in 3-D on the unit sphere so the map has no seam ---------

uint32_t hash(int x, int y, int z, unsigned seed) {
    uint32_t h = seed * 0x9E3779B9u ^ static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(z) * 83492791u;
    h ^= h >> 16, h *= 0x7feb352du, h ^= h >> 15, h *= 0x846ca68bu, h ^= h >> 16;
    return h;
}

double unit(uint32_t h) { return (h & 0xFFFFFF) / double(0xFFFFFF); }

double noise(Vec p, unsigned seed) {
    const int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y)),
              z0 = static_cast<int>(std::floor(p.z));
    auto ease = [](double t) { return t * t * (3 - 2 * t); };
    const double fx = ease(p.x - x0), fy = ease(p.y - y0), fz = ease(p.z - z0);
    double sum = 0;
    for (int c = 0; c < 8; ++c) {
        const int dx = c & 1, dy = (c >> 1) & 1, dz = c >> 2;
        sum +=
            unit(hash(x0 + dx, y0 + dy, z0 + dz, seed)) * (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * (dz ? fz : 1 - fz);
    }
    return sum;
}

// Octaves of noise: 0..1, about 0.5 on average.
double fractal(Vec p, double scale, int octaves, unsigned seed) {
    double sum = 0, weight = 0, amplitude = 1;
    for (int o = 0; o < octaves; ++o, scale *= 2.03, amplitude *= 0.5) {
        sum += amplitude * noise(scale * p + Vec{17.3, 31.1, 47.7}, seed + o);
        weight += amplitude;
    }
    return sum / weight;
}

// Sharp crests where plain noise crosses its middle: mountain chains.
double ridges(Vec p, double scale, int octaves, unsigned seed) {
    double sum = 0, weight = 0, amplitude = 1;
    for (int o = 0; o < octaves; ++o, scale *= 2.1, amplitude *= 0.5) {
        const double r = 1 - std::fabs(2 * noise(scale * p + Vec{5.1, 9.7, 2.3}, seed + o) - 1);
        sum += amplitude * r * r;
        weight += amplitude;
    }
    return sum / weight;
}

double smoothstep(double low, double high, double v) {
    const double t = std::clamp((v - low) / (high - low), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

struct Rgb {
    double r, g, b;
};
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }

// -- the planet ----------------------------------------------------------------

constexpr double seaLevel = 0.5;

// Height of the ground, about 0..1; continents from noise bent by noise, so
// their coasts wind instead of following the lattice.
double ground(Vec p) {
    const Vec warp{fractal(p, 1.2, 4, 101) - 0.5, fractal(p, 1.2, 4, 202) - 0.5, fractal(p, 1.2, 4, 303) - 0.5};
    const Vec q = p + 1.1 * warp;
    const double h = fractal(q, 1.5, 8, 1);
    // Mountains rise inland, along chains.
    const double inland = smoothstep(seaLevel, seaLevel + 0.08, h);
    return h + 0.16 * inland * ridges(q, 2.2, 6, 11) * fractal(p, 1.7, 3, 12);
}

struct Place {
    Vec p;
    double lat;
    double height; // ground()
};

// Coldest at the poles and on high ground; 0..1.
double warmth(const Place& at) {
    const double elevation = std::max(at.height - seaLevel, 0.0);
    return std::cos(at.lat) - elevation + 0.1 * (fractal(at.p, 3, 3, 21) - 0.5);
}

// Rain: patchy, least in the belts about 25 degrees from the equator.
double moisture(const Place& at) {
    const double degrees = std::fabs(at.lat) * 180 / pi;
    const double belt = std::exp(-std::pow((degrees - 25) / 11, 2));
    return fractal(at.p, 2.2, 5, 5) - 0.22 * belt + 0.06;
}

Rgb dayColour(const Place& at) {
    const double warm = warmth(at);
    if (at.height < seaLevel) {
        const double depth = (seaLevel - at.height) / seaLevel;
        Rgb c = mix({38, 128, 160}, {14, 52, 112}, smoothstep(0.0, 0.08, depth));
        c = mix(c, {6, 24, 72}, smoothstep(0.06, 0.3, depth));
        const double pack = smoothstep(0.13, 0.1, warm + 0.04 * (fractal(at.p, 5, 3, 31) - 0.5));
        return mix(c, {222, 230, 238}, pack);
    }
    const double elevation = at.height - seaLevel, wet = moisture(at);
    const double tropic = smoothstep(0.75, 0.95, warm);
    Rgb c = mix({206, 180, 128}, {134, 142, 72}, smoothstep(0.3, 0.4, wet));          // desert, grassland
    c = mix(c, mix({52, 98, 44}, {28, 82, 36}, tropic), smoothstep(0.42, 0.52, wet)); // forest
    c = mix(c, {120, 118, 98}, smoothstep(0.38, 0.26, warm));                         // tundra
    c = mix(c, {112, 98, 84}, smoothstep(0.12, 0.24, elevation));                     // bare rock
    const double snow = std::max(smoothstep(0.2, 0.14, warm), smoothstep(0.22, 0.3, elevation + 0.2 * (0.5 - warm)));
    return mix(c, {238, 240, 246}, snow);
}

// How likely a town is here: coasts and lowlands of the warm, wet enough
// land, in regions that happen to be settled.
double settled(const Place& at) {
    if (at.height < seaLevel) return 0;
    const double elevation = at.height - seaLevel, warm = warmth(at), wet = moisture(at);
    const double coast = 0.35 + 0.65 * std::exp(-elevation / 0.02);
    const double lowland = smoothstep(0.2, 0.06, elevation);
    const double climate = smoothstep(0.3, 0.5, warm) * smoothstep(0.25, 0.4, wet);
    const double regions = smoothstep(0.35, 0.55, fractal(at.p, 2.6, 3, 41));
    return coast * lowland * climate * regions;
}

// Settlements as glowing spots at random points, one candidate per cell of a
// 3-D lattice; a candidate shines where the ground is settled enough. The
// glow is measured on the sphere, so the map's size does not change it.
double lights(const Place& at, double cell, double radius, double chance, unsigned seed) {
    const double keep = chance * settled(at);
    if (keep <= 0) return 0;
    const int cx = static_cast<int>(std::floor(at.p.x / cell)), cy = static_cast<int>(std::floor(at.p.y / cell)),
              cz = static_cast<int>(std::floor(at.p.z / cell));
    double sum = 0;
    for (int i = 0; i < 27; ++i) {
        const int x = cx + i % 3 - 1, y = cy + i / 3 % 3 - 1, z = cz + i / 9 - 1;
        if (unit(hash(x, y, z, seed)) > keep) continue;
        const Vec site{cell * (x + unit(hash(x, y, z, seed + 1))), cell * (y + unit(hash(x, y, z, seed + 2))),
                       cell * (z + unit(hash(x, y, z, seed + 3)))};
        const double size = 0.4 + 1.6 * std::pow(unit(hash(x, y, z, seed + 4)), 3);
        const double dx = at.p.x - site.x, dy = at.p.y - site.y, dz = at.p.z - site.z;
        sum += size * std::exp(-(dx * dx + dy * dy + dz * dz) / (radius * radius * size));
    }
    return sum;
}

Rgb nightColour(const Place& at, Rgb day) {
    const Rgb dark = at.height < seaLevel ? Rgb{1, 3, 8} : mix(scale(day, 0.05), {5, 7, 14}, 0.5);
    const double glow = lights(at, 0.05, 0.008, 1.0, 500) + lights(at, 0.013, 0.003, 1.0, 600) +
                        0.4 * settled(at) * smoothstep(0.5, 0.7, fractal(at.p, 60, 3, 700));
    const Rgb lamp = mix({150, 84, 24}, {255, 196, 104}, smoothstep(0.2, 0.9, glow));
    return mix(mix(dark, lamp, smoothstep(0.05, 0.6, glow)), {255, 240, 200}, smoothstep(0.9, 1.8, glow));
}

// -- the maps ------------------------------------------------------------------

uint8_t byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

void draw(Picture& day, Picture& night) {
    const int w = day.width, h = day.height;
    auto latitude = [&](int y) { return pi / 2 - (y + 0.5) * pi / h; };
    auto place = [&](int x, int y) {
        const double lat = latitude(y), lon = (x + 0.5) * 2 * pi / w - pi;
        return Vec{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    };
    std::vector<double> heights(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) heights[static_cast<size_t>(y) * w + x] = ground(place(x, y));
    auto height = [&](int x, int y) { return heights[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w + (x + w) % w]; };
    for (int y = 0; y < h; ++y) {
        const double lat = latitude(y);
        // Slopes per radian of ground, so the relief looks alike at every size.
        const double step = pi / h, across = step * std::max(std::cos(lat), 0.2);
        for (int x = 0; x < w; ++x) {
            const Place at{place(x, y), lat, height(x, y)};
            Rgb d = dayColour(at);
            if (at.height >= seaLevel) {
                const double east = (height(x + 1, y) - height(x - 1, y)) / (2 * across);
                const double north = (height(x, y - 1) - height(x, y + 1)) / (2 * step);
                d = scale(d, std::clamp(1 + 0.175 * (north - east), 0.65, 1.3)); // lit from the north-west
            }
            const Rgb n = nightColour(at, d);
            day.set(x, y, byte(d.r), byte(d.g), byte(d.b));
            night.set(x, y, byte(n.r), byte(n.g), byte(n.b));
        }
    }
}

bool endsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

void save(const std::string& path, const Picture& pic) {
    if (endsWith(path, ".jpg") || endsWith(path, ".jpeg"))
        picture::writeJpeg(path, pic, 92);
    else
        picture::writePng(path, pic);
}

const ProgramInfo Info{
    "earthmaps",
    "usage: earthmaps DAY NIGHT [WIDTH HEIGHT]\n"
    "  writes a day and a night map (PNG, or JPEG for names ending in .jpg); 2048 x 1024 by default\n"
    "  WIDTH, HEIGHT  1 to 16384, at most 67108864 pixels\n"};

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words = parseArguments(Info, argc, argv).operands;
    if (words.size() != 2 && words.size() != 4) exitWithUsage(Info);
    const std::optional<int> width = words.size() == 4 ? picture::parseInt(words[2], 1, 16384) : 2048,
                             height = words.size() == 4 ? picture::parseInt(words[3], 1, 16384) : 1024;
    if (!width || !height || !picture::sizeAllowed(*width, *height)) {
        std::fputs(
            "earthmaps: WIDTH and HEIGHT must be whole numbers from 1 to 16384, their product at most 67108864\n",
            stderr);
        exitWithUsage(Info);
    }
    try {
        Picture day(*width, *height), night(*width, *height);
        draw(day, night);
        save(words[0], day);
        save(words[1], night);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "earthmaps: %s\n", e.what());
        return 1;
    }
    return 0;
}
