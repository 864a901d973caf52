// What a program would write with the libraries themselves: one read of the
// file, then libjpeg-turbo, libpng (its row API with transforms, or its
// simplified API) or libspng decoding straight into the loader's layout
// (4 bytes R, G, B, A a pixel, bottom row first), no further pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace bench {

struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::unique_ptr<uint8_t[]> pixels;
};

RgbaPicture DecodeJpegBare(const std::string& path);
RgbaPicture DecodePngBare(const std::string& path);
RgbaPicture DecodePngSimplified(const std::string& path);
// Row by row, as the progressive decode gives them: no full-size buffer.
RgbaPicture DecodeSpng(const std::string& path);

} // namespace bench
