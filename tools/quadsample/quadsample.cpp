// quadsample [--grey] OUT.jpg [WIDTH HEIGHT [SCHEME]]: winquad's sample
// picture, four coloured quarters under a light band along the top edge, so
// that a picture shown upside down or mirrored is plain to see. SCHEME 1 swaps
// the colours of the quarters (top left with bottom right, top right with
// bottom left); --grey stores it as a one-component greyscale JPEG.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "picture.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb band{250, 250, 250};
// Top left, top right, bottom left, bottom right.
constexpr Rgb quarters[2][4] = {
    {{200, 30, 30}, {30, 160, 60}, {40, 60, 200}, {230, 200, 40}},
    {{230, 200, 40}, {40, 60, 200}, {30, 160, 60}, {200, 30, 30}},
};

int number(const char* text, int low, int high) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < low || value > high)
        throw picture::Error(std::string("not a number from ") + std::to_string(low) + " to " +
                             std::to_string(high) + ": " + text);
    return static_cast<int>(value);
}

} // namespace

int main(int argc, char** argv) {
    const bool grey = argc > 1 && std::string(argv[1]) == "--grey";
    if (grey) --argc, ++argv;
    if (argc != 2 && argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: quadsample [--grey] OUT.jpg [WIDTH HEIGHT [SCHEME]]\n");
        return 2;
    }
    try {
        const int width = argc > 2 ? number(argv[2], 8, 4096) : 256;
        const int height = argc > 2 ? number(argv[3], 8, 4096) : 256;
        const int scheme = argc > 4 ? number(argv[4], 0, 1) : 0;
        picture::Picture pic(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgb c = y < height / 8 ? band : quarters[scheme][(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
                pic.set(x, y, c.r, c.g, c.b);
            }
        picture::writeJpeg(argv[1], pic, 95, grey);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quadsample: %s\n", e.what());
        return 1;
    }
    return 0;
}
