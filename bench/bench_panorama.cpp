// bench_panorama WIDTH OUT.jpg: the benchmarks' sample panorama, WIDTH x
// WIDTH/2, as a JPEG of quality 90.
#include <cstdio>
#include <optional>
#include <string>

#include "pictures/picture.h"
#include "sample_pictures.h"

int main(int argc, char** argv) {
    const std::optional<int> width = argc == 3 ? picture::parseInt(argv[1], 2, 16384) : std::nullopt;
    if (!width || *width % 2) {
        std::fprintf(stderr, "usage: bench_panorama WIDTH OUT.jpg  (WIDTH even, 2 to 16384)\n");
        return 2;
    }
    try {
        picture::writeJpeg(argv[2], bench::SamplePanorama(*width, *width / 2), 90);
    } catch (const picture::Error& error) {
        std::fprintf(stderr, "bench_panorama: %s\n", error.what());
        return 1;
    }
    return 0;
}
