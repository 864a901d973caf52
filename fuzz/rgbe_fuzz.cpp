// hdr::readRgbe on each input, from memory. A refusal (hdr::Error) is a
// normal end; any other way out is a finding, and every pixel of a picture
// that was read must be there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "pictures/hdr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0; // fmemopen refuses an empty buffer
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) std::abort();
    try {
        const picture::FloatImage image = hdr::readRgbe(file);
        if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) std::abort();
        volatile float sum = 0;
        for (float v : image.rgb) sum = sum + v;
    } catch (const hdr::Error&) {
    }
    std::fclose(file);
    return 0;
}
