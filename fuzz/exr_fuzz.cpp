// hdr::readExr on each input, from memory. A refusal (hdr::Error) is a
// normal end; any other way out is a finding, and every pixel of a picture
// that was read must be there. Like the importer with its forms, the target
// tells the reader which sizes it takes: up to 2^22 pixels (48 MB of floats),
// since a display window of 4096 x 4096 pixels of 0 is a valid picture of a
// few hundred bytes and would take most of the fuzzer's memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hdr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0; // fmemopen refuses an empty buffer
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) std::abort();
    try {
        const auto accept = [](int width, int height) {
            if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > (uint64_t{1} << 22))
                throw hdr::Error("more pixels than the target takes");
        };
        const picture::FloatImage image = hdr::readExr(file, "input.exr", accept);
        if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) std::abort();
        volatile float sum = 0;
        for (float v : image.rgb) sum = sum + v;
    } catch (const hdr::Error&) {
    }
    std::fclose(file);
    return 0;
}
