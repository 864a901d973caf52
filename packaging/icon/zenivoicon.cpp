// zenivoicon OUT.png SIZE: draws the viewer's icon, the inside of a cube seen
// from its middle: sky walls fading from a pale horizon to deep blue, grass
// below, the sun on a wall and the cube's edges in white, so it reads as a
// room of sky at 48 pixels as well as at 256.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pictures/picture.h"
#include "program_info.h"

namespace {

const ProgramInfo Info{"zenivoicon", "usage: zenivoicon OUT.png SIZE\n  SIZE from 16 to 1024 pixels a side\n"};

struct Colour {
    double r, g, b;
};
Colour mix(Colour a, Colour b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

constexpr Colour Horizon{225, 238, 250}, Zenith{40, 95, 200}, Grass{110, 165, 80}, Earth{50, 95, 45},
    Sun{255, 236, 150}, Edge{255, 255, 255};
constexpr double HorizonHeight = -0.2;                    // a little below the eye: more sky than ground
constexpr double Yaw = 0.45, Pitch = 0.2, HalfFov = 0.95; // radians; a wide view shows four walls

struct Vec {
    double x, y, z;
};
Vec unit(Vec v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / n, v.y / n, v.z / n};
}

// What the eye sees along one direction: the wall it meets, the sky or ground
// there, the sun, and the edge lines, which keep their width on the screen.
Colour look(Vec d, double pixelAngle) {
    const double t = 1 / std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
    const Vec p{d.x * t, d.y * t, d.z * t};
    Colour c;
    if (std::fabs(p.y) > 0.9999) {
        const double r = std::max(std::fabs(p.x), std::fabs(p.z));
        c = p.y > 0 ? mix(Zenith, mix(Zenith, Horizon, 0.25), r) : mix(Earth, Grass, r * 0.6);
    } else if (p.y > HorizonHeight) {
        c = mix(Horizon, Zenith, std::pow((p.y - HorizonHeight) / (1 - HorizonHeight), 0.7));
    } else {
        c = mix(Grass, Earth, (HorizonHeight - p.y) / (1 + HorizonHeight));
    }
    const Vec sun = unit({0.35, 0.3, -1});
    const double angle = std::acos(std::clamp(d.x * sun.x + d.y * sun.y + d.z * sun.z, -1.0, 1.0));
    c = mix(c, Sun, 1 - (angle - 0.09) / 0.06);
    const double width = 1.6 * pixelAngle * t;
    const int near = (1 - std::fabs(p.x) < width) + (1 - std::fabs(p.y) < width) + (1 - std::fabs(p.z) < width);
    return near >= 2 ? mix(c, Edge, 0.8) : c;
}

picture::Picture draw(int size) {
    constexpr int Sub = 4; // samples a side in each pixel, for smooth edges
    picture::Picture pic(size, size);
    const double span = std::tan(HalfFov), pixelAngle = 2 * span / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Colour sum{0, 0, 0};
            for (int sy = 0; sy < Sub; ++sy)
                for (int sx = 0; sx < Sub; ++sx) {
                    const double u = (2 * (x + (sx + 0.5) / Sub) / size - 1) * span;
                    const double v = (1 - 2 * (y + (sy + 0.5) / Sub) / size) * span;
                    // Camera looks along -z; tilt up by Pitch, then turn by Yaw.
                    const double y1 = v * std::cos(Pitch) + std::sin(Pitch);
                    const double z1 = v * std::sin(Pitch) - std::cos(Pitch);
                    const Vec d{u * std::cos(Yaw) + z1 * std::sin(Yaw), y1, -u * std::sin(Yaw) + z1 * std::cos(Yaw)};
                    const Colour c = look(unit(d), pixelAngle);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            const auto byte = [](double v) {
                return static_cast<uint8_t>(std::lround(std::clamp(v / (Sub * Sub), 0.0, 255.0)));
            };
            pic.set(x, y, byte(sum.r), byte(sum.g), byte(sum.b));
        }
    return pic;
}

} // namespace

int main(int argc, char** argv) {
    const Arguments args = parseArguments(Info, argc, argv);
    const std::vector<std::string>& words = args.operands;
    const std::optional<int> size = words.size() == 2 ? picture::parseInt(words[1], 16, 1024) : std::nullopt;
    if (!size) exitWithUsage(Info);
    try {
        picture::writePng(words[0], draw(*size));
    } catch (const picture::Error& e) {
        std::fprintf(stderr, "zenivoicon: %s\n", e.what());
        return 1;
    }
    return 0;
}
