/*
 * Pins the view, caption and window-placement functions to worked numbers. Each case passes plain
 * values and checks the returned one, so the tests share no state and need no order. Rounded float
 * results get a tolerance; limits, integers and captions must match exactly.
 */
#include "view_rules.h"

#include <gtest/gtest.h>

namespace zenivo {
namespace {

TEST(ViewRules, YawWrapsOnceEachWay) {
    EXPECT_NEAR(RotatedView({0.2f, 0, 65}, -0.5f, 0).Yaw, 359.7f, 1e-4);
    EXPECT_NEAR(RotatedView({359.8f, 0, 65}, 0.5f, 0).Yaw, 0.3f, 1e-4);
    // Exactly 360 is still inside the range and does not become 0.
    EXPECT_EQ(RotatedView({359.5f, 0, 65}, 0.5f, 0).Yaw, 360.0f);
    // 10 - 750 = -740, and one added turn leaves -380, so the range holds only for deltas of up to
    // one turn.
    EXPECT_EQ(RotatedView({10, 0, 65}, -750, 0).Yaw, -380.0f); // corrected only once
}

TEST(ViewRules, PitchClampsAtEighty) {
    EXPECT_EQ(RotatedView({180, 70, 65}, 0, 25).Pitch, 80.0f);
    EXPECT_EQ(RotatedView({180, -70, 65}, 0, -25).Pitch, -80.0f);
    EXPECT_EQ(RotatedView({180, 10, 65}, 0, 5).Pitch, 15.0f);
}

TEST(ViewRules, ZoomClampsToTenAndHundredSeventy) {
    // The step is subtracted, so a negative one widens the view: 169 + 1.2 = 170.2, cut to 170.
    EXPECT_EQ(ZoomedFieldOfView(169, -1.2f), 170.0f);
    EXPECT_EQ(ZoomedFieldOfView(11, 1.2f), 10.0f);
    EXPECT_NEAR(ZoomedFieldOfView(65, 1.2f), 63.8f, 1e-5);
}

TEST(ViewRules, ScrollSpeedStepsAndLimits) {
    float speed = 0;
    for (int i = 0; i < 25; ++i) speed = ChangedScrollSpeed(speed, 1);
    EXPECT_EQ(speed, 0.5f);
    EXPECT_EQ(ChangedScrollSpeed(speed, 1), 0.5f);
    for (int i = 0; i < 25; ++i) speed = ChangedScrollSpeed(speed, -1);
    // Rounding leaves a trace, so the view keeps turning; Stop scrolling sets 0.
    EXPECT_NEAR(speed, -1.1e-7f, 0.1e-7f);
    EXPECT_EQ(ChangedScrollSpeed(0, 25), 0.5f); // a 25 pixel middle drag
    EXPECT_EQ(ChangedScrollSpeed(0, -40), -0.5f);
}

TEST(ViewRules, NearestGoesHalvesToEven) {
    struct Case {
        double x;
        int64_t n;
    } cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},  {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
                 {10.5, 10}, {11.5, 12}, {2.49, 2}, {2.51, 3}, {-2.51, -3}};
    for (auto c : cases) EXPECT_EQ(Nearest(c.x), c.n) << c.x;
}

// Yaw 350 gives -350 + 270 = -80, and the remainder leaves it negative.
TEST(ViewRules, HeadingKeepsTheSignOfTheDividend) {
    struct Case {
        float yaw;
        int64_t heading;
    } cases[] = {{180, 90}, {0, 270}, {90, 180}, {350, -80}, {360, -90}, {270, 0}};
    for (auto c : cases) EXPECT_EQ(Heading(c.yaw), c.heading) << c.yaw;
}

TEST(ViewRules, StatusCaption) {
    EXPECT_EQ(StatusCaption("Sky", 512, {180, 0, 65}, 0),
              "Zenivo v1.01          Sky   512   90\u00B0   0\u00B0   65\u00B0");
    // Pitch is shown with its sign reversed, 10.5 goes to the even 10, and the key part appears
    // because the key is not 0.
    EXPECT_EQ(StatusCaption("Sky", 0, {350, 80, 10.5f}, 37),
              "Zenivo v1.01          Sky   0   -80\u00B0   -80\u00B0   10\u00B0   key=37");
    EXPECT_EQ(StatusCaption("A b", 8, {90, -20, 11.5f}, 0),
              "Zenivo v1.01          A b   8   180\u00B0   20\u00B0   12\u00B0");
    EXPECT_EQ(LoadingCaption("Sky"), "Zenivo v1.01          loading Sky...");
}

TEST(ViewRules, CenteredBounds) {
    EXPECT_EQ(CenteredBounds({5, 7, 640, 480}, {1280, 1024}), (Bounds{320, 272, 640, 480}));
    // An odd leftover loses its half pixel: (1280 - 641) / 2 = 319.5 gives 319.
    EXPECT_EQ(CenteredBounds({5, 7, 641, 481}, {1280, 1024}), (Bounds{319, 271, 641, 481}));
    EXPECT_EQ(CenteredBounds({5, 7, 800, 600}, {640, 480}), (Bounds{0, 0, 800, 600}));
}

TEST(ViewRules, ResizedBoundsKeepTheMinimum) {
    EXPECT_EQ(ResizedBounds({100, 100, 640, 480}, 4), (Bounds{96, 96, 648, 488}));
    EXPECT_EQ(ResizedBounds({100, 100, 640, 480}, -4), (Bounds{104, 104, 632, 472}));
    EXPECT_EQ(ResizedBounds({100, 100, 480, 200}, -4), (Bounds{100, 100, 480, 200}));
    // 486 - 8 = 478 is under the minimum of 480, so the width becomes 480 and the left edge stays
    // at 100.
    EXPECT_EQ(ResizedBounds({100, 100, 486, 203}, -4), (Bounds{100, 100, 480, 200}));
    // 488 - 8 = 480 just meets the minimum, so the left edge still moves by 4.
    EXPECT_EQ(ResizedBounds({100, 100, 488, 300}, -4), (Bounds{104, 104, 480, 292}));
}

} // namespace
} // namespace zenivo
