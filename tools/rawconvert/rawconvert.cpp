// rawconvert: turns a JPEG or PNG picture into a raw RGB image file (no
// header, three bytes a pixel, the file's first row is the picture's bottom
// row) of a given size, scaled to fit, as daynight and woodbox read them.
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "picture_limits.h"
#include "pictures/picture.h"
#include "program_info.h"

namespace {

constexpr int maxSide = 16384;

const ProgramInfo Info{"rawconvert",
                       "usage: rawconvert PICTURE OUTPUT WIDTH HEIGHT\n"
                       "  PICTURE  a JPEG or PNG file\n"
                       "  OUTPUT   the raw RGB file to write: WIDTH x HEIGHT pixels, bottom row first\n"
                       "  WIDTH, HEIGHT  1 to 16384; the picture is scaled to that size\n"
                       "  (at most 67108864 pixels)\n"
                       "example: rawconvert night.jpg night.raw 1024 512\n"};

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words = parseArguments(Info, argc, argv).operands;
    if (words.size() != 4) exitWithUsage(Info);
    const std::optional<int> width = picture::parseInt(words[2], 1, maxSide),
                             height = picture::parseInt(words[3], 1, maxSide);
    if (!width || !height || !picture::sizeAllowed(*width, *height)) {
        std::fprintf(stderr,
                     "rawconvert: WIDTH and HEIGHT must be whole numbers from 1 to %d, their product at most %llu\n",
                     maxSide, static_cast<unsigned long long>(kPicturePixelsAtMost));
        exitWithUsage(Info);
    }
    try {
        const picture::Picture in = picture::readPicture(words[0]);
        const bool sameSize = in.width == *width && in.height == *height;
        picture::writeRaw(words[1], sameSize ? in : picture::scaled(in, *width, *height));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "rawconvert: %s: picture too large\n", words[0].c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rawconvert: %s\n", e.what());
        return 1;
    }
    return 0;
}
