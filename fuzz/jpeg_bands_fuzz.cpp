// picture::decodeJpegInBands, the importer's threaded decoder, on a file of
// the fuzzer's bytes, in 2 to 4 bands (by the input's size, so an input
// always decodes the same way) with work on the decoded rows. Nothing is a
// normal end: the importer then reads the file the plain way. A picture it
// does give must be the plain reader's, byte for byte, and every row of it
// must have been worked on exactly once; work on rows outside the picture,
// on a row twice, or any crash, race or leak the sanitizers see is a finding.
// The same file then goes to the single decoder (JpegRowStream), held to the
// same: a picture it decodes cleanly is the plain reader's, its rows told in
// order, to the last.
#include "pictures/jpeg_bands.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pictures/texture_picture.h"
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
    const auto rowWorkFor = [&](int width, int height) -> picture::RowWork {
        if (width <= 0 || height <= 0 || workedHeight != -1) std::abort(); // asked once, with the picture's size
        workedHeight = height;
        worked = std::make_unique<std::atomic<uint8_t>[]>(std::size_t(height));
        return [&](picture::EightBitImage& image, int first, int end) {
            if (first < 0 || first >= end || end > image.height || image.height != workedHeight) std::abort();
            for (int y = first; y < end; ++y) {
                if (worked[std::size_t(y)].fetch_add(1) != 0) std::abort();
                volatile uint8_t sum = 0; // the rows handed out must be there to read
                for (int x = 0; x < image.width; ++x) sum = sum + image.at(x, y)[0];
            }
        };
    };
    const std::optional<picture::EightBitImage> banded = picture::decodeJpegInBands(inputPath, bands, rowWorkFor);
    std::optional<std::vector<uint8_t>> once;
    int onceWidth = 0, onceHeight = 0;
    if (const std::unique_ptr<picture::JpegRowStream> stream = picture::JpegRowStream::open(inputPath)) {
        onceWidth = stream->width(), onceHeight = stream->height();
        if (onceWidth <= 0 || onceHeight <= 0) std::abort();
        std::vector<uint8_t> pixels(std::size_t(onceWidth) * onceHeight * 4);
        int told = 0;
        const bool clean = stream->decode(pixels.data(), [&](int end) {
            if (end <= told || end > onceHeight) std::abort();
            told = end;
        });
        if (clean) {
            if (told != onceHeight) std::abort();
            once = std::move(pixels);
        }
    }
    if (banded) {
        if (banded->height != workedHeight || !banded->pixels) std::abort();
        for (int y = 0; y < workedHeight; ++y)
            if (worked[std::size_t(y)].load() != 1) std::abort();
        // What the bands take cleanly, the single decoder takes the same.
        if (!once || onceWidth != banded->width || onceHeight != banded->height ||
            std::memcmp(once->data(), banded->pixels.get(), once->size()) != 0)
            std::abort();
    }
    if (!once) return 0;
    const std::size_t bytes = once->size();
    if (std::size_t(onceWidth) * onceHeight > ComparedPixels) {
        volatile uint8_t sum = 0;
        for (std::size_t i = 0; i < bytes; ++i) sum = sum + (*once)[i];
        return 0;
    }
    // What the decoders take, the plain reader takes too, the same.
    TexturePicture plain;
    try {
        if (!plain.LoadFromImageFile(inputPath)) std::abort();
    } catch (const TextureError&) {
        std::abort();
    }
    if (plain.Width != onceWidth || plain.Height != onceHeight ||
        std::memcmp(plain.Pixels.get(), once->data(), bytes) != 0)
        std::abort();
    return 0;
}
