// skybox::decodeJpegInBands, the importer's threaded decoder, on a file of
// the fuzzer's bytes, in 2 to 4 bands (by the input's size, so an input
// always decodes the same way) with work on the decoded rows. Nothing is a
// normal end: the importer then reads the file the plain way. A picture it
// does give must be the plain reader's, byte for byte, and every row of it
// must have been worked on exactly once; work on rows outside the picture,
// on a row twice, or any crash, race or leak the sanitizers see is a finding.
#include "tools/skyboximport/jpeg_bands.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gl_bmp.h"
#include "input_file.h"

namespace {

std::string inputPath;

// The plain reader's copy is only made for pictures up to this size, so that
// the two copies of one picture stay well within the memory a target may use.
constexpr std::size_t ComparedPixels = std::size_t(1) << 21;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    inputPath = makeInputPath("banded.jpg");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeInput(inputPath, data, size);
    const int bands = 2 + int(size % 3);
    int workedHeight = -1;
    std::unique_ptr<std::atomic<uint8_t>[]> worked;
    const auto rowWorkFor = [&](int width, int height) -> skybox::RowWork {
        if (width <= 0 || height <= 0 || workedHeight != -1) std::abort(); // asked once, with the picture's size
        workedHeight = height;
        worked = std::make_unique<std::atomic<uint8_t>[]>(std::size_t(height));
        return [&](skybox::EightBitImage& image, int first, int end) {
            if (first < 0 || first >= end || end > image.height || image.height != workedHeight) std::abort();
            for (int y = first; y < end; ++y) {
                if (worked[std::size_t(y)].fetch_add(1) != 0) std::abort();
                volatile uint8_t sum = 0; // the rows handed out must be there to read
                for (int x = 0; x < image.width; ++x) sum = sum + image.at(x, y)[0];
            }
        };
    };
    const std::optional<skybox::EightBitImage> banded = skybox::decodeJpegInBands(inputPath, bands, rowWorkFor);
    if (!banded) return 0;
    if (banded->height != workedHeight || !banded->pixels) std::abort();
    for (int y = 0; y < workedHeight; ++y)
        if (worked[std::size_t(y)].load() != 1) std::abort();
    const std::size_t bytes = std::size_t(banded->width) * banded->height * 4;
    if (std::size_t(banded->width) * banded->height > ComparedPixels) {
        volatile uint8_t sum = 0;
        for (std::size_t i = 0; i < bytes; ++i) sum = sum + banded->pixels[i];
        return 0;
    }
    // What the banded decoder takes, the plain reader takes too, the same.
    TGLBMP plain;
    try {
        if (!plain.LoadFromImageFile(inputPath)) std::abort();
    } catch (const TextureError&) {
        std::abort();
    }
    if (plain.Width != banded->width || plain.Height != banded->height ||
        std::memcmp(plain.Pixels.get(), banded->pixels.get(), bytes) != 0)
        std::abort();
    return 0;
}
