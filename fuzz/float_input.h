// The body of the targets whose reader takes an open stream and gives linear
// light: the input from memory, a refusal (hdr::Error) a normal end, any
// other way out a finding, and every pixel of a picture that was read there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hdr.h"

template <class Read>
int readFloatPicture(const uint8_t* data, size_t size, Read read) {
    if (size == 0) return 0; // fmemopen refuses an empty buffer
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) std::abort();
    try {
        const picture::FloatImage image = read(file);
        if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) std::abort();
        volatile float sum = 0;
        for (float v : image.rgb) sum = sum + v;
    } catch (const hdr::Error&) {
    }
    std::fclose(file);
    return 0;
}
