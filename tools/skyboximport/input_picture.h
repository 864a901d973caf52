// Reading the pictures a skybox is imported from, into linear floats.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "float_image.h"

namespace skybox {

// A refused input, with a reason fit for the user.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The largest input picture, in pixels (its float copy takes 12 bytes each).
constexpr int64_t LargestInputPixels = int64_t(16384) * 8192;

// JPEG, PNG, BMP or TGA (by the extension, as the viewer reads faces), top
// row first, value / 255. Throws InputError naming the file.
picture::FloatImage readInputPicture(const std::string& path);

} // namespace skybox
