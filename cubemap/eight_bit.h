// The last step of every face: linear floats to 8-bit pixels. One function,
// so pictures of high dynamic range bring a tone curve in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "cubemap/tone.h"
#include "pictures/float_image.h"
#include "pictures/picture.h"

namespace cubemap {

// count linear values from in to count 8-bit values at out. Called a row
// at a time, on any thread.
using EightBitCurve = std::function<void(const float* in, std::uint8_t* out, std::size_t count)>;

// value * 255, rounded, clamped to 0 to 255.
void roundAndClampValues(const float* in, std::uint8_t* out, std::size_t count);
picture::Picture roundAndClamp(const picture::FloatImage& image);

// Exposure, the tone curve and the sRGB encoding of high-dynamic-range light.
EightBitCurve toneCurve(const ToneSettings& settings);

} // namespace cubemap
