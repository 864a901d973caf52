// IEEE 754 half floats (binary16), as texture files store light: the one
// conversion the collection has, to and from float.
#pragma once

#include <bit>
#include <cstdint>

namespace picture {

// The nearest half, ties to even; beyond the largest half (65504) to
// infinity as IEEE rounds, NaN to a quiet NaN of the same sign.
inline std::uint16_t halfFromFloat(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = (bits >> 16) & 0x8000u, magnitude = bits & 0x7fffffffu;
    if (magnitude >= 0x7f800000u) return std::uint16_t(sign | (magnitude > 0x7f800000u ? 0x7e00u : 0x7c00u));
    if (magnitude >= 0x477ff000u) return std::uint16_t(sign | 0x7c00u); // 65520 and up round to infinity
    const std::uint32_t exponent = magnitude >> 23;
    if (exponent < 113) {                               // below 2^-14: a subnormal half, in steps of 2^-24
        if (exponent < 102) return std::uint16_t(sign); // below 2^-25: zero
        const std::uint32_t mantissa = (magnitude & 0x7fffffu) | 0x800000u, shift = 126 - exponent;
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1), midway = 1u << (shift - 1);
        if (rest > midway || (rest == midway && (half & 1))) ++half;
        return std::uint16_t(sign | half);
    }
    std::uint32_t half = ((exponent - 112) << 10) | ((magnitude >> 13) & 0x3ffu);
    const std::uint32_t rest = magnitude & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1))) ++half; // a carry moves into the exponent, as it should
    return std::uint16_t(sign | half);
}

// Light as a half: NaN and everything not above zero give 0, and light
// brighter than the largest half stays the largest half, 65504, rather than
// becoming infinite (a sky that bright is not a half's to tell).
inline std::uint16_t radianceHalf(float value) {
    if (!(value > 0)) return 0;
    if (value >= 65504.0f) return 0x7bff;
    return halfFromFloat(value);
}

// Exact: every half is a float.
inline float floatFromHalf(std::uint16_t half) {
    const std::uint32_t sign = std::uint32_t(half & 0x8000u) << 16, exponent = (half >> 10) & 0x1fu,
                        mantissa = half & 0x3ffu;
    if (exponent == 0) { // zero or subnormal: mantissa x 2^-24
        const float magnitude = float(mantissa) * (1.0f / 16777216.0f);
        return std::bit_cast<float>(std::bit_cast<std::uint32_t>(magnitude) | sign);
    }
    if (exponent == 31) return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

} // namespace picture
