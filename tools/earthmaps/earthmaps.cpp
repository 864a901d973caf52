// earthmaps: draws a day map and a night map of a made-up planet (oceans,
// continents, ice caps; city lights at night) in the equirectangular layout
// of earth maps, for daynight's sample data when no real maps are at hand.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "picture.h"

namespace {

using picture::Picture;

constexpr double pi = 3.14159265358979323846;

// Smooth value noise on a lattice, sampled in 3-D so the map has no seam.
double lattice(int x, int y, int z, unsigned seed) {
    uint32_t h = seed ^ static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(z) * 83492791u;
    h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
    return (h & 0xFFFFFF) / double(0xFFFFFF);
}

double noise(double x, double y, double z, unsigned seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y)),
              z0 = static_cast<int>(std::floor(z));
    auto ease = [](double t) { return t * t * (3 - 2 * t); };
    const double fx = ease(x - x0), fy = ease(y - y0), fz = ease(z - z0);
    double sum = 0;
    for (int c = 0; c < 8; ++c) {
        const int dx = c & 1, dy = (c >> 1) & 1, dz = c >> 2;
        sum += lattice(x0 + dx, y0 + dy, z0 + dz, seed) * (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) *
               (dz ? fz : 1 - fz);
    }
    return sum;
}

// Octaves of noise at a point of the unit sphere: 0..1, about 0.5 on average.
double fractal(double x, double y, double z, double scale, int octaves, unsigned seed) {
    double sum = 0, weight = 0, amplitude = 1;
    for (int o = 0; o < octaves; ++o, scale *= 2, amplitude *= 0.5) {
        sum += amplitude * noise(x * scale + 17, y * scale + 31, z * scale + 47, seed + o);
        weight += amplitude;
    }
    return sum / weight;
}

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

void put(Picture& pic, int x, int y, Rgb c) {
    auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0), 255))); };
    pic.set(x, y, byte(c.r), byte(c.g), byte(c.b));
}

constexpr double seaLevel = 0.52;

void draw(Picture& day, Picture& night) {
    for (int y = 0; y < day.height; ++y) {
        const double lat = pi / 2 - (y + 0.5) * pi / day.height;
        for (int x = 0; x < day.width; ++x) {
            const double lon = (x + 0.5) * 2 * pi / day.width - pi;
            const double px = std::cos(lat) * std::cos(lon), py = std::cos(lat) * std::sin(lon),
                         pz = std::sin(lat);
            const double height = fractal(px, py, pz, 1.6, 6, 1);
            const bool ice = std::fabs(lat) > 1.3 + 0.12 * (fractal(px, py, pz, 4, 3, 9) - 0.5);
            Rgb d, n;
            if (height < seaLevel) {
                const double depth = std::fmin((seaLevel - height) / 0.15, 1);
                d = mix({40, 110, 170}, {8, 30, 90}, depth);
                n = {2, 4, 12};
            } else {
                const double rise = std::fmin((height - seaLevel) / 0.2, 1);
                const double dry = fractal(px, py, pz, 3, 4, 5);
                d = mix(mix({50, 120, 45}, {170, 150, 90}, dry), {120, 100, 80}, rise);
                n = {6, 6, 8};
                // Lights crowd along coasts and in lowlands.
                const double towns = fractal(px, py, pz, 40, 3, 7) - 0.35 * rise - 0.25 * (1 - dry);
                if (!ice && towns > 0.48) n = mix({90, 70, 30}, {255, 220, 140}, std::fmin((towns - 0.48) / 0.12, 1));
            }
            if (ice) d = {232, 238, 244}, n = {10, 12, 18};
            put(day, x, y, d);
            put(night, x, y, n);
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fputs("usage: earthmaps DAY NIGHT [WIDTH HEIGHT]\n"
                   "  writes a day and a night map (PNG, or JPEG for names ending in .jpg); 2048 x 1024 by default\n",
                   stderr);
        return 2;
    }
    const int width = argc == 5 ? std::atoi(argv[3]) : 2048, height = argc == 5 ? std::atoi(argv[4]) : 1024;
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        std::fputs("earthmaps: WIDTH and HEIGHT must be from 1 to 16384\n", stderr);
        return 2;
    }
    try {
        Picture day(width, height), night(width, height);
        draw(day, night);
        save(argv[1], day);
        save(argv[2], night);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "earthmaps: %s\n", e.what());
        return 1;
    }
    return 0;
}
