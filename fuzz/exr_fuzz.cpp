// hdr::readExr on each input. Like the importer with its forms, the target
// tells the reader which sizes it takes: up to 2^22 pixels (48 MB of floats),
// since a display window of 4096 x 4096 pixels of 0 is a valid picture of a
// few hundred bytes and would take most of the fuzzer's memory.
#include "float_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return readFloatPicture(data, size, [](std::FILE* file) {
        const auto accept = [](int width, int height) {
            if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > (uint64_t{1} << 22))
                throw hdr::Error("more pixels than the target takes");
        };
        return hdr::readExr(file, "input.exr", accept);
    });
}
