// hdr::readRgbe on each input.
#include "float_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader gets only the stream; unlike the EXR target, no pixel limit is passed.
    return readFloatPicture(data, size, [](std::FILE* file) { return hdr::readRgbe(file); });
}
