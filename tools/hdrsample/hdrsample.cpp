// hdrsample KIND WIDTH HEIGHT OUTPUT.hdr|OUTPUT.exr: equirectangular
// panoramas of known light, for tests and pictures of the importer.
//   sunny     the sunny sky (a sun thousands of times brighter than the sky)
//   bands     five bands of constant colour from top to bottom (bandColour)
//   gradient  37 * (0.8, 1, 1.2) * 2^(1.5 x), x the direction's component to
//             the right: its log-average luminance is 37 * that colour's
//   spoiled   bands, with a NaN, an infinity and a negative value in pixel
//             (0, 0), (1, 0) and (2, 0) (OpenEXR only)
//   nan       every value NaN (OpenEXR only)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "pictures/hdr.h"
#include "pictures/picture.h"
#include "program_info.h"
#include "sky.h"

namespace {

// Values RGBE and half floats hold exactly: each a multiple of 2^-8 of its
// pixel's largest power of two.
constexpr float BandColours[5][3] = {
    {0.0625f, 0.125f, 0.25f},
    {0.5f, 0.75f, 1.0f},
    {3.0f, 1.5f, 0.375f},
    {12.0f, 6.0f, 2.0f},
    {0.01171875f, 0.0234375f, 0.046875f},
};

picture::FloatImage panorama(const std::string& kind, int w, int h) {
    if (kind == "sunny") return hdr::sunnySky(w, h);
    picture::FloatImage out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = out.at(x, y);
            const double longitude = 2 * M_PI * (x + 0.5) / w - M_PI, latitude = M_PI / 2 - M_PI * (y + 0.5) / h;
            const float* band = BandColours[y * 5 / h];
            const float factor = float(37 * std::exp2(1.5 * std::sin(longitude) * std::cos(latitude)));
            const float gradient[3] = {0.8f * factor, factor, 1.2f * factor};
            for (int c = 0; c < 3; ++c)
                p[c] = kind == "gradient" ? gradient[c]
                       : kind == "nan"    ? std::numeric_limits<float>::quiet_NaN()
                                          : band[c];
        }
    if (kind == "spoiled" && w >= 3) {
        out.at(0, 0)[0] = std::numeric_limits<float>::quiet_NaN();
        out.at(1, 0)[1] = std::numeric_limits<float>::infinity();
        out.at(2, 0)[2] = -1;
    }
    return out;
}

bool endsWith(const std::string& s, const char* end) {
    const std::string e = end;
    return s.size() > e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

const ProgramInfo Info{"hdrsample",
                       "usage: hdrsample sunny|bands|gradient|spoiled|nan WIDTH HEIGHT OUTPUT.hdr|OUTPUT.exr\n"
                       "  WIDTH 1 to 16384, HEIGHT 1 to 8192\n"};

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words = parseArguments(Info, argc, argv).operands;
    if (words.size() != 4) exitWithUsage(Info);
    bool known = false;
    for (const char* kind : {"sunny", "bands", "gradient", "spoiled", "nan"}) known = known || words[0] == kind;
    const std::optional<int> w = picture::parseInt(words[1], 1, 16384), h = picture::parseInt(words[2], 1, 8192);
    const std::string& out = words[3];
    if (!known || !w || !h || !(endsWith(out, ".hdr") || endsWith(out, ".exr"))) exitWithUsage(Info);
    try {
        const picture::FloatImage image = panorama(words[0], *w, *h);
        if (endsWith(out, ".hdr"))
            hdr::writeRgbe(out, image);
        else
            hdr::writeExr(out, image);
    } catch (const hdr::Error& error) {
        std::fprintf(stderr, "hdrsample: %s: %s\n", out.c_str(), error.what());
        return 1;
    }
    return 0;
}
