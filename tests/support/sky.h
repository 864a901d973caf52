// A high-dynamic-range panorama of our own for tests and samples.
#pragma once

#include "pictures/float_image.h"

namespace hdr {

// An equirectangular sky (top row looks straight up): blue overhead, pale at
// the horizon, brown ground below, and a sun 30 degrees up ahead (the middle
// column) with a radius of 2 degrees and at least one pixel, kSunRadiance in
// each channel, thousands of times brighter than the sky.
picture::FloatImage sunnySky(int width, int height);

inline constexpr float kSunRadiance = 5000.0f;

} // namespace hdr
