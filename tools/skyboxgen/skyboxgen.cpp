// skyboxgen: writes a sample skybox whose six faces show where they belong,
// so a wrongly assembled cube is seen at once. Each face has sky above and
// ground below a common horizon, its name written on it, and in its middle a
// plate of its own colour with a white band along the plate's top and a
// black band along its left: seen upright and unmirrored, white is above the
// middle and black to its left. The front face carries the sun.
//
//   skyboxgen [--sky ELEVATION AZIMUTH] FOLDER NAME long|short SIZE [EXT0 ... EXT5]
//
// With --sky the faces show a clear sky instead (clear_sky.h), the sun at
// ELEVATION degrees and AZIMUTH degrees to the right of ahead.
//
// writes FOLDER/NAME_Back.jpg ... (long names) or FOLDER/NAME_bk.jpg ...
// (short names); the extensions (jpg, png, bmp, tga) are chosen per face,
// by default jpg png bmp tga jpg png.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "ascii_case.h"
#include "clear_sky.h"
#include "cubemap/eight_bit.h"
#include "cubemap/face_table.h"
#include "pictures/picture.h"
#include "program_info.h"

namespace {

using picture::Picture;

struct Colour {
    int r, g, b;
};

struct FaceLook {
    const char* Title;
    Colour Plate;
    enum { Side, Ceiling, Floor } Kind;
};

// Face order of the viewer: back, front, floor, ceiling, left, right; the
// file suffixes come from the viewer's table.
constexpr FaceLook Faces[cubemap::FaceCount] = {
    {"BACK", {200, 40, 40}, FaceLook::Side},   {"FRONT", {40, 160, 40}, FaceLook::Side},
    {"BASE", {150, 100, 40}, FaceLook::Floor}, {"TOP", {60, 210, 220}, FaceLook::Ceiling},
    {"LEFT", {200, 200, 40}, FaceLook::Side},  {"RIGHT", {160, 40, 160}, FaceLook::Side},
};

constexpr Colour SkyHigh{40, 80, 160}, SkyLow{170, 200, 235};
constexpr Colour GroundHigh{90, 120, 60}, GroundLow{50, 70, 35};
constexpr Colour Sun{255, 240, 150}, Ink{250, 250, 250}, Shadow{20, 20, 40};

// A small 5 x 7 font of our own: capitals, digits and a few signs.
struct Glyph {
    char c;
    const char* rows[7];
};
constexpr Glyph Font[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
};

const Glyph* GlyphOf(char c) {
    c = static_cast<char>(zenivo::AsciiUpper(static_cast<unsigned char>(c)));
    for (const Glyph& g : Font)
        if (g.c == c) return &g;
    return nullptr; // drawn as a blank
}

void Put(Picture& pic, int x, int y, Colour c) {
    if (x >= 0 && y >= 0 && x < pic.width && y < pic.height)
        pic.set(x, y, static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b));
}

void Fill(Picture& pic, int x0, int y0, int x1, int y1, Colour c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) Put(pic, x, y, c);
}

Colour Mix(Colour a, Colour b, double f) {
    auto m = [f](int p, int q) { return static_cast<int>(std::lround(p + (q - p) * f)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Text centred on x, top at y, each font pixel a square of scale pixels,
// with a shadow so it reads on sky and ground alike.
void Write(Picture& pic, const std::string& text, int centreX, int top, int scale) {
    int width = static_cast<int>(text.size()) * 6 * scale - scale;
    for (int pass = 0; pass < 2; ++pass) {
        int shift = pass == 0 ? std::max(1, scale / 3) : 0;
        Colour colour = pass == 0 ? Shadow : Ink;
        int x = centreX - width / 2;
        for (char c : text) {
            if (const Glyph* g = GlyphOf(c))
                for (int row = 0; row < 7; ++row)
                    for (int col = 0; col < 5; ++col)
                        if (g->rows[row][col] == '#')
                            Fill(pic, x + col * scale + shift, top + row * scale + shift, x + (col + 1) * scale + shift,
                                 top + (row + 1) * scale + shift, colour);
            x += 6 * scale;
        }
    }
}

Picture DrawFace(const FaceLook& face, int index, const std::string& skyboxName, int size) {
    Picture pic(size, size);
    for (int y = 0; y < size; ++y) {
        double v = (y + 0.5) / size;
        Colour c;
        switch (face.Kind) {
            case FaceLook::Side:
                c = v < 0.5 ? Mix(SkyHigh, SkyLow, v / 0.5) : Mix(GroundHigh, GroundLow, (v - 0.5) / 0.5);
                break;
            case FaceLook::Ceiling: c = SkyHigh; break;
            case FaceLook::Floor: c = GroundLow; break;
        }
        Fill(pic, 0, y, size, y + 1, c);
    }
    if (face.Kind == FaceLook::Side)
        Fill(pic, 0, size / 2 - std::max(1, size / 256), size, size / 2 + std::max(1, size / 256), Shadow);
    if (std::strcmp(face.Title, "FRONT") == 0) {
        double cx = 0.85 * size, cy = 0.32 * size, r = 0.07 * size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r) Put(pic, x, y, Sun);
    }
    int p0 = size * 3 / 10, p1 = size * 7 / 10, band = std::max(2, size / 10);
    Fill(pic, p0, p0, p1, p1, face.Plate);
    Fill(pic, p0, p0, p1, p0 + band, Ink);
    Fill(pic, p0, p0, p0 + band, p1, Colour{0, 0, 0});

    int big = std::max(1, size / 64);
    Write(pic, std::to_string(index) + " " + face.Title, size / 2, size / 12, big);
    Write(pic, skyboxName, size / 2, size * 3 / 4 + size / 20, std::max(1, big / 2));
    return pic;
}

// FOLDER made with its parents, as skyboximport makes its output folder.
void makeFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw std::runtime_error(folder + ": " + error.message());
}

constexpr OptionSpec Options[] = {
    {"sky", "ELEVATION AZIMUTH",
     "a clear sky, the sun ELEVATION (-10 to 90) degrees up and\nAZIMUTH (-360 to 360) degrees right of ahead", true},
};

const ProgramInfo Info{.name = "skyboxgen",
                       .usage =
                           "usage: skyboxgen [--sky ELEVATION AZIMUTH] FOLDER NAME long|short SIZE [EXT0 ... EXT5]\n"
                           "  SIZE is 16 to 8192; EXT is jpg, png, bmp or tga (default: jpg png bmp tga jpg png)\n",
                       .options = Options};

} // namespace

int main(int argc, char** argv) {
    const Arguments args = parseArguments(Info, argc, argv);
    const std::vector<std::string>& words = args.operands;
    std::optional<skyboxgen::ClearSky> sky;
    if (const GivenOption* sun = args.last("sky")) {
        const std::optional<int> elevation = picture::parseInt(sun->value, -10, 90),
                                 azimuth = picture::parseInt(sun->second, -360, 360);
        if (!elevation || !azimuth) exitWithUsage(Info);
        sky.emplace(skyboxgen::SunPosition{double(*elevation), double(*azimuth)});
    }
    if (words.size() != 4 && words.size() != 10) exitWithUsage(Info);
    std::string folder = words[0], name = words[1], scheme = words[2];
    if (scheme != "long" && scheme != "short") exitWithUsage(Info);
    const std::optional<int> size = picture::parseInt(words[3], 16, 8192);
    if (!size) exitWithUsage(Info);
    std::vector<std::string> extensions = {"jpg", "png", "bmp", "tga", "jpg", "png"};
    if (words.size() == 10) extensions.assign(words.begin() + 4, words.end());
    try {
        makeFolder(folder);
        const cubemap::FaceSuffixTable& suffixes =
            scheme == "long" ? cubemap::LongFaceSuffixes : cubemap::ShortFaceSuffixes;
        for (int i = 0; i < cubemap::FaceCount; ++i) {
            const FaceLook& face = Faces[i];
            std::string path = folder + "/" + name + std::string(suffixes[static_cast<size_t>(i)]) + "." +
                               extensions[static_cast<size_t>(i)];
            picture::FloatImage sampled;
            if (sky) cubemap::renderViewerFace(*sky, i, *size, sampled);
            picture::writeByExtension(path, sky ? cubemap::roundAndClamp(sampled) : DrawFace(face, i, name, *size), 92);
            std::printf("%s\n", path.c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "skyboxgen: %s\n", error.what());
        return 1;
    }
    return standardOutputWritten(Info) ? 0 : 1;
}
