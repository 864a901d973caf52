/*
 * Checks the point size, the blend table and the pixel loop of blend.h. The table is compared with
 * reference(), which works out each mix directly, so the two must agree to the last bit of
 * rounding. Recorder stands in for the GL sink and keeps what blendPixels hands it, so order and
 * colours can be looked up afterwards by pixel index.
 */
#include "blend.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The mix written out per pixel, as the display defines it.
std::uint8_t reference(std::uint8_t night, std::uint8_t day, float s) {
    // Single precision, as in BlendWeights; a t worked out in double could truncate to another
    // byte.
    const float t = 1.0f - s;
    return static_cast<std::uint8_t>(std::trunc(night * static_cast<double>(t) + day * static_cast<double>(s)));
}

TEST(Blend, PointsCoverTheLargerScaleRoundedUp) {
    // Sizes just past a multiple round up: 1537 rows over 512 make 4. An empty or negative window
    // still gives 1.
    struct Case {
        int width, height, size;
    } cases[] = {
        {1024, 512, 1}, {800, 580, 2},  {1025, 100, 2}, {2048, 1024, 2},
        {2049, 512, 3}, {500, 1537, 4}, {12, 0, 1},     {0, -8, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(coveringPointSize(c.width, c.height), c.size) << c.width << " x " << c.height;
}

TEST(Blend, HalfOfFullNightAndNoDayIs127) {
    // 127.5 is truncated, not rounded. With both bytes at 255 the halves are added first, giving
    // 255; truncating each would give 254.
    EXPECT_EQ(BlendWeights(0.5f)(255, 0), 127);
    EXPECT_EQ(BlendWeights(0.5f)(0, 255), 127);
    EXPECT_EQ(BlendWeights(0.5f)(255, 255), 255);
}

TEST(Blend, EqualsThePerPixelMixForEveryBytePair) {
    // The last two values lie just inside the ends, where one weight is tiny and rounding matters
    // most.
    for (float s : {0.0f, 1.0f, 0.5f, 0.3f, 0.1f, 0.7f, static_cast<float>(477.0 / 955), 1e-7f, 0.99999994f}) {
        const BlendWeights mix(s);
        // Counted, so a failure prints one line per s rather than up to 65,536.
        int wrong = 0;
        for (int n = 0; n < 256; ++n)
            for (int d = 0; d < 256; ++d) wrong += mix(n, d) != reference(n, d, s);
        EXPECT_EQ(wrong, 0) << "s = " << s;
    }
}

TEST(Blend, EndsShowOnePictureUnchanged) {
    for (int n = 0; n < 256; ++n)
        for (int d = 0; d < 256; d += 17) {
            EXPECT_EQ(BlendWeights(0.0f)(n, d), n);
            EXPECT_EQ(BlendWeights(1.0f)(n, d), d);
        }
}

TEST(Blend, ValuesOutsideTheRangeShowTheNearerEnd) {
    // NaN fails the s > 0 test in BlendWeights, so it shows the night picture like any negative
    // value.
    for (float s : {-1.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(BlendWeights(s)(200, 7), 200) << s;
    for (float s : {1.5f, std::numeric_limits<float>::infinity()}) EXPECT_EQ(BlendWeights(s)(200, 7), 7) << s;
}

// Has the two calls blendPixels makes on a sink, color and then point.
struct Recorder {
    std::vector<std::uint8_t> colors;
    std::vector<int> points;
    void color(std::uint8_t r, std::uint8_t g, std::uint8_t b) { colors.insert(colors.end(), {r, g, b}); }
    void point(int column, int row) { points.insert(points.end(), {column, row}); }
};

TEST(Blend, EveryPixelIsOnePointBottomRowFirst) {
    // Each image takes 1.5 MiB, so they live on the heap rather than the stack.
    auto night = std::make_unique<RawImage>(), day = std::make_unique<RawImage>();
    // Night differs between the channels of a pixel, which shows swapped channels; day is one
    // value per pixel and changes with the next, which shows a shift by a pixel.
    for (std::size_t p = 0; p < imageBytes; ++p) {
        (*night)[p] = static_cast<std::uint8_t>(p * 7);
        (*day)[p] = static_cast<std::uint8_t>(p / 3);
    }
    Recorder out;
    const float s = 0.25f;
    blendPixels(*night, *day, s, out);
    // The probes below index straight into both vectors, so wrong sizes must end the test here.
    ASSERT_EQ(out.points.size(), 2u * imageWidth * imageHeight);
    ASSERT_EQ(out.colors.size(), imageBytes);
    struct Pixel {
        int column, row;
    } probes[] = {{0, 0}, {1, 0}, {1023, 0}, {0, 1}, {517, 300}, {1023, 511}};
    for (const Pixel& px : probes) {
        // Pixel (517, 300) is number 300 x 1024 + 517 = 307,717, with two entries in points and
        // three in colors.
        const std::size_t index = std::size_t{imageWidth} * px.row + px.column;
        EXPECT_EQ(out.points[2 * index], px.column);
        EXPECT_EQ(out.points[2 * index + 1], px.row);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out.colors[3 * index + c], reference((*night)[3 * index + c], (*day)[3 * index + c], s));
    }
}

} // namespace
