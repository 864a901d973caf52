// Sample pictures for woodbox and photoplane, all drawn here:
//
//   texsamples samples DIR                  wood.raw, Yoda.jpg and wood.jpg (256 x 256) in DIR
//   texsamples quadrants W H FILE [grey]    a W x H picture of four flat colours, for tests:
//                                           top left red, top right green, bottom left blue,
//                                           bottom right yellow; FILE ends in .jpg or .raw
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "pictures/picture.h"
#include "program_info.h"

using picture::Picture;

namespace {

constexpr int kSide = 256;

// The edges may be given in falling order, which turns the step round: smoothstep(1.02, 0.98, d)
// is 1 inside a shape and 0 outside. At d = 1, t is -0.02 / -0.04 = 0.5 and the result 0.5. Equal
// edges would divide by zero.
double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Smooth value noise from a fixed hash, so every run draws the same picture.
double lattice(int x, int y) {
    // Unsigned arithmetic wraps by definition, so large products and negative coordinates still
    // give the same hash everywhere.
    unsigned h = static_cast<unsigned>(x) * 374761393u + static_cast<unsigned>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}
// Blends the values at the four corners of the cell around the point. The smoothed weights are
// flat at the cell borders, so no creases show there. The result stays within 0 to 1.
double noise(double x, double y) {
    // floor, unlike a plain cast, keeps the fractions within 0 to 1 for negative coordinates too.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const double fx = smoothstep(0, 1, x - ix), fy = smoothstep(0, 1, y - iy);
    const double top = lattice(ix, iy) * (1 - fx) + lattice(ix + 1, iy) * fx;
    const double bottom = lattice(ix, iy + 1) * (1 - fx) + lattice(ix + 1, iy + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Channels run from 0 to 255 but stay fractional while layers are mixed; put() does the rounding.
struct Colour {
    double r, g, b;
};
Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
void put(Picture& pic, int x, int y, Colour c) {
    // Clamping comes first because a rounded value outside 0 to 255 would wrap in the byte.
    auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
    pic.set(x, y, byte(c.r), byte(c.g), byte(c.b));
}

// Growth rings of a log sawn off-centre, bent by noise, with fine fibres.
Picture wood() {
    Picture pic(kSide, kSide);
    const Colour light{214, 168, 112}, dark{139, 90, 48};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double u = x / double(kSide), v = y / double(kSide);
            const double bend = 0.35 * noise(u * 3, v * 1.5);
            // Before bending, the rings centre on u = 0.9 / 0.6 = 1.5, beyond the right edge. The
            // small weight on v stretches them into nearly upright bands. At mid-height the
            // distance falls from 0.9 to 0.3, which times 28 makes about 17 rings.
            const double rings = std::hypot(u * 0.6 - 0.9 + bend, (v - 0.5) * 0.15) * 28;
            // Cubing narrows the dark bands: a midway 0.5 drops to 0.125 while the peak stays 1.
            const double ring = std::pow(0.5 + 0.5 * std::sin(rings * 2 * M_PI), 3);
            // Six cells across and 120 down give streaks about 43 pixels wide and 2 high.
            const double fibre = 0.15 * noise(u * 6, v * 120);
            put(pic, x, y, mix(light, dark, std::clamp(0.7 * ring + fibre, 0.0, 1.0)));
        }
    return pic;
}

// A friendly face in front of a sky-blue wall.
Picture portrait() {
    Picture pic(kSide, kSide);
    const Colour wall{120, 170, 215}, shirt{60, 90, 140}, skin{236, 190, 150}, hair{90, 60, 40};
    const Colour eyeWhite{250, 250, 250}, iris{60, 110, 70}, mouth{170, 60, 70}, cheek{240, 160, 140};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Sampling at pixel centres puts u = 0 between the two middle columns, so left and
            // right mirror each other. The layers below are painted back to front, and their order
            // decides what covers what.
            const double u = (x + 0.5) / kSide - 0.5, v = (y + 0.5) / kSide; // v grows downwards
            Colour c = mix(wall, Colour{90, 140, 195}, v);
            // The ellipse is centred below the picture, so only its top, from v = 0.75 down,
            // shows.
            const double shoulders = std::hypot(u / 0.45, (v - 1.05) / 0.3);
            c = mix(c, shirt, smoothstep(1.01, 0.99, shoulders));
            const double neck = std::max(std::abs(u) / 0.08, (0.75 - v) / 0.1);
            c = mix(c, skin, smoothstep(1.02, 0.98, neck) * (v > 0.6));
            const double head = std::hypot(u / 0.22, (v - 0.45) / 0.29);
            c = mix(c, hair, smoothstep(1.02, 0.98, std::hypot(u / 0.25, (v - 0.41) / 0.3)));
            // The cosine shapes the hairline. At u = 0 skin is complete from v = 0.14, above the
            // top of the head; at u = 0.22 it only begins near v = 0.25, which leaves hair at the
            // temples.
            double face = smoothstep(1.02, 0.98, head) * smoothstep(0.2, 0.26, v + 0.12 * std::cos(u * 9));
            c = mix(c, skin, face);
            // Each feature is multiplied by face, so none spills over the hair or the wall.
            for (double side : {-1.0, 1.0}) {
                const double ex = u - side * 0.085, ey = v - 0.42;
                c = mix(c, eyeWhite, face * smoothstep(1.05, 0.95, std::hypot(ex / 0.045, ey / 0.028)));
                c = mix(c, iris, face * smoothstep(1.1, 0.9, std::hypot(ex, ey) / 0.018));
                c = mix(c, hair, face * smoothstep(1.1, 0.9, std::hypot(ex / 0.05, (ey + 0.05) / 0.008)));
                c = mix(c, cheek, 0.5 * face * smoothstep(1, 0, std::hypot(u - side * 0.12, v - 0.55) / 0.04));
            }
            const double nose = std::hypot(u / 0.02, (v - 0.5) / 0.035);
            c = mix(c, Colour{215, 165, 125}, face * smoothstep(1.1, 0.9, nose));
            // Distance from the outline of an ellipse, scaled roughly to picture units, so the
            // threshold below draws a thin line. The test on v keeps just the lower arc, which
            // makes the smile.
            const double smile = std::abs(std::hypot(u / 0.09, (v - 0.53) / 0.06) - 1) * 0.06;
            c = mix(c, mouth, face * smoothstep(0.008, 0.004, smile) * (v > 0.565));
            put(pic, x, y, c);
        }
    return pic;
}

Picture quadrants(int width, int height) {
    const uint8_t colours[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 220, 40}};
    Picture pic(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The row picks the pair and the column the colour within it. With an odd size the
            // middle goes right or down: of 3 columns, one is left and two are right. A 1 x 1
            // picture is all yellow.
            const uint8_t* c = colours[(y >= height / 2) * 2 + (x >= width / 2)];
            pic.set(x, y, c[0], c[1], c[2]);
        }
    return pic;
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The length test must come first, since the unsigned subtraction would wrap for a string
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// DIR made with its parents, as skyboximport makes its output folder.
void makeFolder(const std::string& dir) {
    std::error_code error;
    // A folder that already exists is no error here, so repeated runs work.
    std::filesystem::create_directories(dir, error);
    if (error) throw std::runtime_error(dir + ": " + error.message());
}

const ProgramInfo Info{"texsamples",
                       "usage: texsamples samples DIR\n"
                       "       texsamples quadrants WIDTH HEIGHT FILE.jpg|FILE.raw [grey]\n"
                       "  WIDTH, HEIGHT  1 to 65500, at most 67108864 pixels\n"};

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words = parseArguments(Info, argc, argv).operands;
    const size_t count = words.size();
    try {
        const std::string command = count > 0 ? words[0] : "";
        if (command == "samples" && count == 2) {
            const std::string dir = words[1];
            makeFolder(dir);
            const Picture grain = wood();
            picture::writeRaw(dir + "/wood.raw", grain);
            picture::writeJpeg(dir + "/wood.jpg", grain);
            picture::writeJpeg(dir + "/Yoda.jpg", portrait());
            return 0;
        }
        if (command == "quadrants" && (count == 4 || (count == 5 && words[4] == "grey"))) {
            const std::optional<int> width = picture::parseInt(words[1], 1, 65500),
                                     height = picture::parseInt(words[2], 1, 65500);
            const std::string file = words[3];
            // Both numbers must be known to exist before they are dereferenced for the size check.
            if (!width || !height || !picture::sizeAllowed(*width, *height)) exitWithUsage(Info);
            const Picture pic = quadrants(*width, *height);
            if (endsWith(file, ".raw"))
                picture::writeRaw(file, pic);
            else if (endsWith(file, ".jpg"))
                picture::writeJpeg(file, pic, 95, count == 5);
            else
                exitWithUsage(Info);
            return 0;
        }
        exitWithUsage(Info);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "texsamples: %s\n", e.what());
        return 1;
    }
}
