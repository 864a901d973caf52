// JPEG files written with libjpeg, in the forms the readers' tests need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

struct JpegSettings {
    int width = 16, height = 16;
    int components = 3;
    J_COLOR_SPACE input = JCS_RGB;
    int quality = 75;          // libjpeg's default
    bool fullSampling = false; // every component at 1 x 1: no chroma subsampling
    bool progressive = false;
    bool arithmetic = false;
    std::optional<J_COLOR_SPACE> stored = std::nullopt; // the file's colour space, when not libjpeg's choice
    std::optional<bool> adobeMarker = std::nullopt;     // when not libjpeg's choice for that colour space
};

// samples: rows top first, settings.components bytes a pixel.
Bytes encodeJpeg(const JpegSettings& settings, const Bytes& samples);
// Every pixel the same: pixel holds one sample a component.
Bytes encodeFlatJpeg(const JpegSettings& settings, const Bytes& pixel);

// The bytes as the file at path; false when it could not be written.
bool writeFile(const std::string& path, const Bytes& bytes);

} // namespace test_support
