// The last step of every face: linear floats to 8-bit pixels. One function,
// so pictures of high dynamic range bring a tone curve in its place.
#pragma once

#include <functional>

#include "float_image.h"
#include "picture.h"
#include "tone.h"

namespace skybox {

using EightBitCurve = std::function<picture::Picture(const picture::FloatImage&)>;

// value * 255, rounded, clamped to 0 to 255.
picture::Picture roundAndClamp(const picture::FloatImage& image);

// Exposure, the tone curve and the sRGB encoding of high-dynamic-range
// light, on all cores.
EightBitCurve toneCurve(const hdr::ToneSettings& settings);

} // namespace skybox
