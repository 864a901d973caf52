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

#include "program_info.h"
#include "quadsample.h"

namespace {

const ProgramInfo Info{"quadsample",
                       "usage: quadsample [--grey] OUT.jpg [WIDTH HEIGHT [SCHEME]]\n"
                       "       quadsample --parts [SCHEME]\n"
                       "  WIDTH, HEIGHT  8 to 4096 (default 256); SCHEME 0 or 1\n"};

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
    answerHelpAndVersion(Info, argc, argv);
    const std::string first = argc > 1 ? argv[1] : "";
    const bool grey = first == "--grey";
    if (grey) --argc, ++argv;
    try {
        if (first == "--parts") {
            if (argc > 3) exitWithUsage(Info);
            printParts(argc > 2 ? number(argv[2], 0, quadsample::schemes - 1) : 0);
            return 0;
        }
        if (argc != 2 && argc != 4 && argc != 5) exitWithUsage(Info);
        const int width = argc > 2 ? number(argv[2], 8, 4096) : 256;
        const int height = argc > 2 ? number(argv[3], 8, 4096) : 256;
        const int scheme = argc > 4 ? number(argv[4], 0, quadsample::schemes - 1) : 0;
        picture::writeJpeg(argv[1], quadsample::draw(width, height, scheme), 95, grey);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quadsample: %s\n", e.what());
        return 1;
    }
    return 0;
}
