// quadsample [--grey] OUT.jpg [WIDTH HEIGHT [SCHEME]]: writes winquad's sample
// picture (see quadsample.h); --grey stores it as a one-component greyscale
// JPEG.
// quadsample --parts [SCHEME]: prints the picture's parts, one a line, in the
// order they are painted: name, left, top, right, bottom (fractions of the
// width and height from the top-left corner), red, green, blue.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "program_info.h"
#include "quad_sample.h"

namespace {

constexpr OptionSpec Options[] = {
    {"grey", nullptr, "store the picture as a one-component greyscale JPEG"},
    {"parts", nullptr, "print the picture's parts instead, one a line"},
};

const ProgramInfo Info{.name = "quadsample",
                       .usage =
                           "usage: quadsample [--grey] OUT.jpg [WIDTH HEIGHT [SCHEME]]\n"
                           "       quadsample --parts [SCHEME]\n"
                           "  WIDTH, HEIGHT  8 to 4096 (default 256); SCHEME 0 or 1\n",
                       .options = Options};

int number(const char* text, int low, int high) {
    if (const std::optional<int> value = picture::parseInt(text, low, high)) return *value;
    std::fprintf(stderr, "quadsample: not a number from %d to %d: %s\n", low, high, text);
    exitWithUsage(Info);
}

void printParts(int scheme) {
    for (const quadsample::Part& p : quadsample::parts(scheme))
        std::printf("%s %g %g %g %g %d %d %d\n", p.name, p.left, p.top, p.right, p.bottom, p.colour.r, p.colour.g,
                    p.colour.b);
}

} // namespace

int main(int argc, char** argv) {
    const Arguments args = parseArguments(Info, argc, argv);
    const std::vector<std::string>& words = args.operands;
    try {
        if (args.has("parts")) {
            if (words.size() > 1 || args.has("grey")) exitWithUsage(Info);
            printParts(words.size() == 1 ? number(words[0].c_str(), 0, quadsample::schemes - 1) : 0);
            return standardOutputWritten(Info) ? 0 : 1;
        }
        if (words.size() != 1 && words.size() != 3 && words.size() != 4) exitWithUsage(Info);
        const int width = words.size() > 1 ? number(words[1].c_str(), 8, 4096) : 256;
        const int height = words.size() > 1 ? number(words[2].c_str(), 8, 4096) : 256;
        const int scheme = words.size() > 3 ? number(words[3].c_str(), 0, quadsample::schemes - 1) : 0;
        picture::writeJpeg(words[0], quadsample::draw(width, height, scheme), 95, args.has("grey"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quadsample: %s\n", e.what());
        return 1;
    }
    return 0;
}
