// A picture of linear floating-point light, for resampling before anything
// is rounded to 8 bits: high-dynamic-range files arrive this way, and 8-bit
// pictures are brought to it (value / 255) to share the same resampler.
#pragma once

#include <cstddef>
#include <vector>

namespace picture {

// width x height pixels of three floats R, G, B, top row first.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;

    FloatImage() = default;
    FloatImage(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3) {}

    float* at(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    const float* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

}  // namespace picture
