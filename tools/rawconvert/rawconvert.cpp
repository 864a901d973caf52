// rawconvert: turns a JPEG or PNG picture into a raw RGB image file (no
// header, three bytes a pixel, the file's first row is the picture's bottom
// row) of a given size, scaled to fit, as daynight and woodbox read them.
#include <charconv>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "picture.h"

namespace {

constexpr int maxSide = 16384;

const char* const usage =
    "usage: rawconvert PICTURE OUTPUT WIDTH HEIGHT\n"
    "  PICTURE  a JPEG or PNG file\n"
    "  OUTPUT   the raw RGB file to write: WIDTH x HEIGHT pixels, bottom row first\n"
    "  WIDTH, HEIGHT  1 to 16384; the picture is scaled to that size\n"
    "example: rawconvert night.jpg night.raw 1024 512\n";

bool parseSide(std::string_view text, int& side) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, side);
    return error == std::errc() && at == end && side >= 1 && side <= maxSide;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs(usage, stderr);
        return 2;
    }
    int width = 0, height = 0;
    if (!parseSide(argv[3], width) || !parseSide(argv[4], height)) {
        std::fprintf(stderr, "rawconvert: WIDTH and HEIGHT must be whole numbers from 1 to %d\n%s", maxSide, usage);
        return 2;
    }
    try {
        const picture::Picture in = picture::readPicture(argv[1]);
        const bool sameSize = in.width == width && in.height == height;
        picture::writeRaw(argv[2], sameSize ? in : picture::scaled(in, width, height));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "rawconvert: %s: picture too large\n", argv[1]);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rawconvert: %s\n", e.what());
        return 1;
    }
    return 0;
}
