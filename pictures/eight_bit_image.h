// An 8-bit picture as the texture readers leave it: R, G, B, A bytes a
// pixel, its bottom row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace picture {

struct EightBitImage {
    int width = 0;
    int height = 0;
    std::unique_ptr<std::uint8_t[]> pixels;

    // Rows counted from the top, as in FloatImage.
    std::uint8_t* at(int x, int y) { return pixels.get() + (std::size_t(height - 1 - y) * width + x) * 4; }
    const std::uint8_t* at(int x, int y) const { return pixels.get() + (std::size_t(height - 1 - y) * width + x) * 4; }
};

} // namespace picture
