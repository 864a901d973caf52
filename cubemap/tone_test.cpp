/*
 * Checks tone mapping against known bytes and the automatic exposure against averages known in
 * closed form. The exposure tests paint pictures whose bright part covers a known share of the
 * sphere, so a wrong pixel weight shows as a wrong average. The last test runs both steps
 * together, as a caller would: exposure from the picture first, then the mapping with it.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "sky.h"
#include "cubemap/tone.h"

namespace cubemap {
namespace {

TEST(Tone, ExposureCurveAndSrgbGiveKnownBytes) {
    // For 1.0 the filmic curve gives 0.804, sRGB makes that 0.908, and 0.908 x 255 rounds to 232.
    // The rows at 2 EV multiply by 4, so 0.25 must give the byte of 1.0 and 0.125 that of 0.5.
    // Infinity turns to NaN inside the curve and must still come out white.
    struct Case {
        float linear;
        double exposure;
        Tone tone;
        std::uint8_t expected;
    };
    // Worked by hand from the curve and the sRGB formula.
    const Case cases[] = {
        {0.0f, 0, Tone::Filmic, 0},
        {0.001f, 0, Tone::Filmic, 1},
        {0.01f, 0, Tone::Filmic, 12},
        {0.18f, 0, Tone::Filmic, 141},
        {1.0f, 0, Tone::Filmic, 232},
        {16.0f, 0, Tone::Filmic, 255},
        {1e6f, 0, Tone::Filmic, 255},
        {0.25f, 2, Tone::Filmic, 232},
        {-1.0f, 0, Tone::Filmic, 0},
        {0.0f, 0, Tone::None, 0},
        {0.002f, 0, Tone::None, 7},
        {0.5f, 0, Tone::None, 188},
        {1.0f, 0, Tone::None, 255},
        {2.0f, 0, Tone::None, 255},
        {0.125f, 2, Tone::None, 188},
        {std::numeric_limits<float>::quiet_NaN(), 0, Tone::Filmic, 0},
        {std::numeric_limits<float>::infinity(), 0, Tone::Filmic, 255},
    };
    for (const Case& c : cases) {
        const ToneSettings settings{c.exposure, c.tone};
        EXPECT_EQ(toneMapValue(c.linear, settings), c.expected) << c.linear << " at EV " << c.exposure;
        picture::FloatImage image(2, 1);
        // The value sits in red of the first pixel and green of the second, so a mix-up of
        // channels or pixels shows.
        image.rgb = {c.linear, 0, 1, 0, c.linear, 0};
        const picture::Picture bytes = toneMapped(image, settings);
        EXPECT_EQ(bytes.at(0, 0)[0], c.expected);
        EXPECT_EQ(bytes.at(1, 0)[1], c.expected);
        EXPECT_EQ(bytes.at(0, 0)[2], toneMapValue(1.0f, settings));
    }
}

TEST(Tone, NamesOfTheCurves) {
    EXPECT_EQ(parseTone("filmic"), Tone::Filmic);
    EXPECT_EQ(parseTone("none"), Tone::None);
    // The names are matched exactly, capitals included.
    EXPECT_EQ(parseTone("Filmic"), std::nullopt);
    EXPECT_EQ(parseTone(""), std::nullopt);
}

void fillGrey(float* p, float y) { p[0] = p[1] = p[2] = y; }

// A bright part (luminance a) covering the known fraction f of the sphere,
// the rest b: the weighted log-average is a^f b^(1 - f). Uniform weights
// would miss it by far more than 1 %. A black and a NaN pixel must not count.
TEST(Tone, AutomaticExposureBringsTheLogAverageToMiddleGrey) {
    // In the first case the average is 8^0.25 x 0.5^0.75 = 1, so the exposure should be
    // log2(0.18), about -2.47. The bright cap fills a third of the rows but a quarter of the
    // sphere; equal weights would give 1.26.
    const float a = 8, b = 0.5f;
    struct Case {
        SolidAngle weighting;
        int width, height;
        double fraction;
        bool (*bright)(double u, double v); // pixel centre in [-1, 1]^2
    };
    const Case cases[] = {
        // The cap above 30 degrees of latitude: (1 - sin 30) / 2 of the sphere.
        {SolidAngle::Equirectangular, 8, 600, 0.25, [](double, double v) { return v < -1.0 / 3; }},
        // The middle quarter of a cube face: 4 atan(1 / (4 sqrt 1.5)) of the face's 2 pi / 3.
        {SolidAngle::CubeFace, 200, 200, 4 * std::atan(0.25 / std::sqrt(1.5)) / (2 * M_PI / 3),
         [](double u, double v) { return std::abs(u) < 0.5 && std::abs(v) < 0.5; }},
    };
    for (const Case& c : cases) {
        picture::FloatImage image(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const double u = 2 * (x + 0.5) / c.width - 1, v = 2 * (y + 0.5) / c.height - 1;
                fillGrey(image.at(x, y), c.bright(u, v) ? a : b);
            }
        // Both pixels are skipped by LogAverage. Losing two pixels moves the average far less than
        // the 1 % allowed below.
        fillGrey(image.at(2, 2), 0);
        // One NaN channel is enough to make the pixel's luminance NaN.
        image.at(1, 1)[1] = std::numeric_limits<float>::quiet_NaN();
        const double ev = automaticExposure(image, c.weighting);
        const double expected = std::pow(a, c.fraction) * std::pow(b, 1 - c.fraction);
        // Exposing the expected average by ev must land on middle grey.
        EXPECT_NEAR(std::exp2(ev) * expected, kMiddleGrey, 0.01 * kMiddleGrey);
    }
}

TEST(Tone, SixFacesAverageTogether) {
    LogAverage faces;
    // Equal faces carry equal weight, so the log-average is the geometric mean of three 1s and
    // three 4s: sqrt(1 x 4) = 2.
    for (float y : {1.0f, 1.0f, 1.0f, 4.0f, 4.0f, 4.0f}) {
        picture::FloatImage face(16, 16);
        for (float& v : face.rgb) v = y;
        faces.add(face, SolidAngle::CubeFace);
    }
    // Stops the test here when there is no value, since the next line dereferences it.
    ASSERT_TRUE(faces.value());
    EXPECT_NEAR(*faces.value(), 2.0, 1e-9);
    EXPECT_NEAR(automaticExposure(faces), std::log2(kMiddleGrey / 2), 1e-9);
}

TEST(Tone, APictureWithoutLightKeepsItsExposure) {
    picture::FloatImage black(4, 4);
    EXPECT_FALSE(LogAverage().value());
    // 0 EV multiplies by 2^0 = 1, so the picture is left as it is.
    EXPECT_EQ(automaticExposure(black, SolidAngle::Equirectangular), 0.0);
}

TEST(Tone, TheSunnySkyKeepsItsSunWhiteAndItsSkyInBetween) {
    const picture::FloatImage sky = hdr::sunnySky(512, 256);
    const double ev = automaticExposure(sky, SolidAngle::Equirectangular);
    const picture::Picture bytes = toneMapped(sky, {ev, Tone::Filmic});
    int sun = 0;
    for (int y = 0; y < sky.height; ++y)
        for (int x = 0; x < sky.width; ++x)
            if (sky.at(x, y)[0] == hdr::kSunRadiance) {
                ++sun;
                EXPECT_EQ(bytes.at(x, y)[0], 255);
            }
    // Without a sun pixel the check in the loop would never have run.
    EXPECT_GT(sun, 0);
    // The top row is the one nearest the zenith; its bytes must be neither almost black nor burnt
    // out.
    const std::uint8_t* zenith = bytes.at(0, 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(zenith[c], 20);
        EXPECT_LT(zenith[c], 250);
    }
}

} // namespace
} // namespace cubemap
