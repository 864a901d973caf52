// RGB9E5: three 9-bit mantissas sharing one 5-bit exponent in 32 bits, red
// in the low bits, the exponent in the top five (E5B9G9R9). Positive light
// only, up to 65408, with about three significant digits for the brightest
// channel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace picture {

inline constexpr int kSharedExponentBias = 15, kSharedMantissaBits = 9;
inline constexpr double kSharedExponentMost = 511.0 / 512.0 * 65536.0; // 65408

// Each channel clamped to 0 to 65408 (NaN to 0), the exponent taken from the
// brightest, and every mantissa rounded to nearest; when the brightest
// rounds up to 512 the exponent goes up by one.
inline std::uint32_t sharedExponentFromRgb(float red, float green, float blue) {
    auto clamp = [](float v) { return v > 0 ? std::min(double(v), kSharedExponentMost) : 0.0; };
    const double r = clamp(red), g = clamp(green), b = clamp(blue), brightest = std::max({r, g, b});
    int exponent = 0; // for black, the smallest
    if (brightest > 0) {
        int e;
        std::frexp(brightest, &e); // brightest = m 2^e, m in [0.5, 1): floor(log2) = e - 1
        exponent = std::max(-kSharedExponentBias - 1, e - 1) + 1 + kSharedExponentBias;
    }
    double step = std::ldexp(1.0, exponent - kSharedExponentBias - kSharedMantissaBits);
    if (std::floor(brightest / step + 0.5) == 512) ++exponent, step *= 2;
    auto mantissa = [step](double v) { return std::uint32_t(std::floor(v / step + 0.5)); };
    return mantissa(r) | mantissa(g) << 9 | mantissa(b) << 18 | std::uint32_t(exponent) << 27;
}

inline void rgbFromSharedExponent(std::uint32_t packed, float* rgb) {
    const double step = std::ldexp(1.0, int(packed >> 27) - kSharedExponentBias - kSharedMantissaBits);
    for (int c = 0; c < 3; ++c) rgb[c] = float(double((packed >> (9 * c)) & 0x1ffu) * step);
}

} // namespace picture
