// The last step of every face: linear floats to 8-bit pixels. One function,
// so pictures of high dynamic range can bring a tone curve in its place.
#pragma once

#include "float_image.h"
#include "picture.h"

namespace skybox {

using EightBitCurve = picture::Picture (*)(const picture::FloatImage&);

// value * 255, rounded, clamped to 0 to 255.
picture::Picture roundAndClamp(const picture::FloatImage& image);

} // namespace skybox
