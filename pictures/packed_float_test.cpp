/*
 * Checks the conversions between 32-bit floats and two packed forms: 16-bit halves, and a 32-bit
 * word in which three channels share one exponent. Halves are held against Imath, exhaustively
 * from half to float, and by ties, their neighbours and random bit patterns the other way. The
 * shared exponent is held to words worked out by hand, to an error bound and to a round trip. The
 * random generators have fixed seeds, so a failure comes back with the same library.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <Imath/half.h>
#include <gtest/gtest.h>

#include "pictures/half_float.h"
#include "pictures/shared_exponent.h"

namespace picture {
namespace {

TEST(HalfFloat, EveryHalfComesBackAndMatchesImath) {
    for (std::uint32_t bits = 0; bits < 65536; ++bits) {
        const std::uint16_t half = std::uint16_t(bits);
        const float value = floatFromHalf(half);
        Imath::half reference;
        reference.setBits(half);
        // NaN compares unequal even to itself and has many bit patterns, so only its being NaN is
        // checked before and after the round trip.
        if (std::isnan(float(reference))) {
            EXPECT_TRUE(std::isnan(value)) << bits;
            EXPECT_TRUE(std::isnan(floatFromHalf(halfFromFloat(value)))) << bits;
            continue;
        }
        // Compared as bits, because == on floats would let -0 (0x8000) pass for +0.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(float(reference))) << bits;
        ASSERT_EQ(halfFromFloat(value), half) << bits;
    }
}

// Between two neighbouring finite halves of the same sign: below the middle
// goes down, above goes up, and the middle itself to the even one.
TEST(HalfFloat, RoundsToNearestWithTiesToEven) {
    int ties = 0;
    // Stops short of 0x7bff, the largest finite half: its upper neighbour is 0x7c00, infinity,
    // which has no middle.
    for (std::uint32_t bits = 0; bits < 0x7bff; ++bits) {
        for (std::uint32_t sign : {0u, 0x8000u}) {
            const std::uint16_t low = std::uint16_t(bits | sign), high = std::uint16_t((bits + 1) | sign);
            const double a = floatFromHalf(low), b = floatFromHalf(high), middle = (a + b) / 2;
            const float exact = float(middle); // halves have 11 significant bits: the middle fits a float
            ASSERT_EQ(double(exact), middle);
            // Neighbours differ by one in their bits, so exactly one is even: between 0x3c00 (1.0)
            // and 0x3c01 the middle, 1.00048828125, must go to 0x3c00.
            const std::uint16_t even = (bits & 1) ? high : low;
            ASSERT_EQ(halfFromFloat(exact), even) << bits;
            ASSERT_EQ(halfFromFloat(std::nextafter(exact, float(a))), low) << bits;
            ASSERT_EQ(halfFromFloat(std::nextafter(exact, float(b))), high) << bits;
            ++ties;
        }
    }
    EXPECT_EQ(ties, 2 * 0x7bff);
}

TEST(HalfFloat, AgreesWithImathOnFloatsOfEveryScale) {
    std::mt19937 random(7);
    for (int i = 0; i < 2000000; ++i) {
        // Random bits rather than random values, so that every exponent turns up, including those
        // that overflow a half or vanish in it.
        const float value = std::bit_cast<float>(std::uint32_t(random()));
        if (std::isnan(value)) continue;
        ASSERT_EQ(halfFromFloat(value), Imath::half(value).bits()) << value;
    }
}

TEST(HalfFloat, LightStaysFiniteAndPositive) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float light;
        float half;
    } cases[] = {{0.0f, 0.0f},      {-0.0f, 0.0f}, {-1.0f, 0.0f},     {-inf, 0.0f},
                 {nan, 0.0f},       {1.0f, 1.0f},  {65504.0f, 65504}, {65519.0f, 65504},
                 {65520.0f, 65504}, {1e9f, 65504}, {inf, 65504},      {1.0009765625f, 1.0009765625f}};
    for (const auto& c : cases) EXPECT_EQ(floatFromHalf(radianceHalf(c.light)), c.half) << c.light;
    EXPECT_EQ(halfFromFloat(65520.0f), 0x7c00); // IEEE itself goes to infinity there
    EXPECT_EQ(halfFromFloat(-65520.0f), 0xfc00);
}

TEST(SharedExponent, KnownValuesPackAsWorkedOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Red, green and blue take nine bits each from bit 0 up, the exponent the top five. In the row
    // {1, 0.5, 0} exponent 16 makes a step of 2^-8, so the channels are 256 and 128.
    const struct {
        float r, g, b;
        std::uint32_t packed;
    } cases[] = {
        {0, 0, 0, 0},
        // 1 = 256 x 2^(16 - 15 - 9)
        {1, 1, 1, 256u | 256u << 9 | 256u << 18 | 16u << 27},
        {1, 0.5f, 0, 256u | 128u << 9 | 16u << 27},
        // 1.999 rounds to 512 x 2^-8: one exponent up, 256 x 2^-7
        {1.999f, 0, 0, 256u | 17u << 27},
        // the largest, and what lies beyond it
        {65408, 0, 0, 511u | 31u << 27},
        {1e9f, std::numeric_limits<float>::infinity(), 0, 511u | 511u << 9 | 31u << 27},
        // below the smallest exponent's range: steps of 2^-24
        {std::ldexp(1.0f, -20), 0, 0, 16u},
        {-5, nan, 2, 256u << 18 | 17u << 27},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sharedExponentFromRgb(c.r, c.g, c.b), c.packed) << c.r << " " << c.g << " " << c.b;
}

TEST(SharedExponent, EachChannelWithinHalfAStepOfItsLight) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> scale(-20, 16);
    for (int i = 0; i < 200000; ++i) {
        float rgb[3], back[3];
        for (float& v : rgb)
            v = float(std::ldexp(std::uniform_real_distribution<double>(0, 1)(random), int(scale(random))));
        const std::uint32_t packed = sharedExponentFromRgb(rgb[0], rgb[1], rgb[2]);
        rgbFromSharedExponent(packed, back);
        // The brightest channel sets the step for all three, so a dim one may be off by as much.
        // The scales end at 2^15, well below the largest packable 65408, where clamping would
        // break the bound.
        const double step = std::ldexp(1.0, int(packed >> 27) - 24);
        for (int c = 0; c < 3; ++c) ASSERT_LE(std::fabs(double(back[c]) - rgb[c]), step / 2 * (1 + 1e-9)) << rgb[c];
        // and a packed value comes back as itself
        ASSERT_EQ(sharedExponentFromRgb(back[0], back[1], back[2]), packed);
    }
}

} // namespace
} // namespace picture
