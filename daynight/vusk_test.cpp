/*
 * Checks the slider's rules on plain structs, so no window or GLUT loop is needed. The VuskRules
 * tests mostly run tables of inputs through one function at a time and print the inputs of a
 * failing row. The VuskEvents tests feed presses, motions and repeat steps through one VuskWidget,
 * where each call depends on the state the previous one left. Much of the expected data pins down
 * truncation and the exact pixel at which a zone ends.
 */
#include "vusk_rules.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vusk {
namespace {

// Everything else stays at its default, so heldValue is 0 and the axis is horizontal unless a test
// changes it.
VuskSlider horizontal(int length, int position) {
    VuskSlider s;
    s.length = length;
    s.position = position;
    return s;
}

// Placing does not clamp to the track: length 30 with value 1 gives -19 + 23 = 4, below the lowest
// thumb position of 23.
TEST(VuskRules, PlaceTruncatesAndBoundsTheValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int length;
        float value;
        int position;
    } cases[] = {
        {1004, 0.0f, 23},    {1004, 1.0f, 978}, {1004, 0.5f, 500}, // 500.5
        {1004, 0.0001f, 23}, {1004, -1.0f, 23}, {1004, 7.0f, 978}, {1004, nan, 23},
        {1004, 1e30f, 978},  {780, 1.0f, 754},  {30, 1.0f, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_vuskSliderPlace(horizontal(c.length, 0), c.value), c.position) << c.length << " " << c.value;
}

// Exact comparison of floats works here because the expected fractions are divided as doubles and
// then narrowed, just as the function does. The rows of length 49 and less return heldValue, which
// is 0 in a fresh slider.
TEST(VuskRules, ValueRunsFromZeroToOne) {
    struct Case {
        int length, position;
        float value;
    } cases[] = {
        {1004, 23, 0.0f},
        {1004, 978, 1.0f},
        {1004, 500, static_cast<float>(477.0 / 955)},
        {1004, 38, static_cast<float>(15.0 / 955)},
        {50, 24, 1.0f},
        {49, 23, 0.0f},
        {30, 4, 0.0f},
        {0, -26, 0.0f}, // too short to move: 0, never a division by zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(_vuskSliderValue(horizontal(c.length, c.position)), c.value) << c.length << " " << c.position;
}

// At length 40 the upper bound is 14 and the lower one 23. A position of 30 exceeds the upper and
// becomes 14, with no second test to lift it; 10 falls through to the lower and becomes 23.
TEST(VuskRules, ClampTestsTheUpperBoundFirst) {
    struct Case {
        int length, before, after;
    } cases[] = {
        {1004, 500, 500}, {1004, 979, 978}, {1004, 22, 23},
        {1004, -5, 23},   {40, 30, 14},     {40, 10, 23}, // bounds crossed: the upper wins only when exceeded
    };
    for (const Case& c : cases) {
        VuskSlider s = horizontal(c.length, c.before);
        _vuskSliderClamp(s);
        EXPECT_EQ(s.position, c.after) << c.length << " " << c.before;
    }
}

// Both ends are excluded: around 500, the points 481 and 519 hit the thumb while 480 and 520 page.
// Only the coordinate along the axis counts, hence the far-off values in the other one.
TEST(VuskRules, HitZoneIsOpenAroundThePosition) {
    struct Case {
        int vertical, x, y, hit;
    } cases[] = {
        {0, 500, 0, 0}, {0, 519, 0, 0},   {0, 481, 0, 0}, {0, 520, 0, 1},   {0, 480, 0, -1},   {0, 1000, 0, 1},
        {0, 0, 0, -1},  {0, 500, 900, 0}, {1, 0, 519, 0}, {1, 500, 520, 1}, {1, 500, 480, -1},
    };
    for (const Case& c : cases) {
        VuskSlider s = horizontal(1004, 500);
        s.vertical = c.vertical;
        EXPECT_EQ(_vuskSliderHit(s, c.x, c.y), c.hit) << c.vertical << " " << c.x << " " << c.y;
    }
}

// The 999 shows that the parent's height is ignored when the slider has its own. With height -10
// and y 30 in a parent of 600, the height resolves to 560, and 560 - 5 = 555.
TEST(VuskRules, FlipTurnsYUpward) {
    struct Case {
        int givenY, givenHeight, parentHeight, y, flipped;
    } cases[] = {
        {0, 20, 999, 0, 20}, {0, 20, 999, 5, 15}, {0, 20, 999, 19, 1}, {0, -10, 600, 5, 585}, {30, -10, 600, 5, 555},
    };
    for (const Case& c : cases) {
        VuskSlider s;
        s.y = c.givenY;
        s.height = c.givenHeight;
        EXPECT_EQ(_vuskFlippedY(s, c.parentHeight, c.y), c.flipped) << c.givenHeight << " " << c.y;
    }
}

TEST(VuskRules, PageStepIsTruncatedTowardZeroThenClamped) {
    struct Case {
        int length, before, direction, after;
    } cases[] = {
        {1004, 500, +1, 540}, {1004, 500, -1, 459},   {1004, 50, -1, 23}, // 9.84 -> 9 -> 23
        {1004, 23, +1, 63},   {1004, 63, -1, 22 + 1}, {1004, 970, +1, 978},
        {1004, 103, -1, 62},  {780, 23, +1, 54}, // 31.2
    };
    for (const Case& c : cases) {
        VuskSlider s = horizontal(c.length, c.before);
        _vuskSliderPage(s, c.direction);
        EXPECT_EQ(s.position, c.after) << c.before << " " << c.direction;
    }
}

// The last row's parent is too small: 15 - 10 - 10 leaves a width of -5, which the layout returns
// as it is. Raising it to one pixel is left to vusk.cpp.
TEST(VuskRules, LayoutResolvesNegativePositionsAndSizes) {
    struct Case {
        int x, y, width, height, parentWidth, parentHeight;
        VuskRect rect;
    } cases[] = {
        {10, 0, -10, 20, 1024, 532, {10, 0, 1004, 20}}, {10, 0, -10, 20, 800, 600, {10, 0, 780, 20}},
        {-5, -1, 30, 20, 200, 100, {166, 80, 30, 20}},  {0, 10, 20, -10, 300, 400, {0, 10, 20, 380}},
        {10, 0, -10, 20, 15, 15, {10, 0, -5, 20}},
    };
    for (const Case& c : cases) {
        VuskSlider s;
        s.x = c.x, s.y = c.y, s.width = c.width, s.height = c.height;
        EXPECT_EQ(_vuskSliderLayout(s, c.parentWidth, c.parentHeight), c.rect) << c.x << " " << c.width;
    }
}

// Even an unchanged length can cost a pixel: 15/955 rounded to a float maps back to just under 38
// and truncates to 37, while 39 survives. The last row starts on a short track with heldValue 0,
// so it lands at 23.
TEST(VuskRules, ResizeKeepsTheValueOnlyToSinglePrecision) {
    struct Case {
        int length, before, newLength, after;
    } cases[] = {
        {1004, 38, 1004, 37},  {1004, 39, 1004, 39},  {1004, 23, 1004, 23}, {1004, 978, 1004, 978},
        {1004, 978, 780, 754}, {1004, 500, 780, 388}, {1004, 500, 40, 14},  {40, 14, 1004, 23},
    };
    for (const Case& c : cases) {
        VuskSlider s = horizontal(c.length, c.before);
        _vuskSliderResize(s, c.newLength);
        EXPECT_EQ(s.position, c.after) << c.before << " -> " << c.newLength;
        EXPECT_EQ(s.length, c.newLength);
    }
}

// b heads the list and a follows, so finding window 2 needs a step along next. A successful lookup
// must print nothing.
TEST(VuskRules, UnknownWindowIsReported) {
    VuskSlider a = horizontal(1004, 23), b = horizontal(1004, 23);
    a.window = 2, b.window = 3, b.next = &a;
    VuskWidget w;
    w.head = &b;
    testing::internal::CaptureStdout();
    EXPECT_EQ(_vuskSliderOf(w, 2), &a);
    EXPECT_EQ(_vuskSliderOf(w, 3), &b);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(_vuskSliderOf(w, 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vusk: _vuskCurrentSlider() failed!\n");
}

// Successive short lengths pass the held value on, since each resize reads it and stores it again.
TEST(VuskRules, ATrackTooShortForTheThumbKeepsTheValue) {
    VuskSlider s = horizontal(1004, 500);
    const float value = _vuskSliderValue(s);
    for (int length : {40, 1, 49}) {
        _vuskSliderResize(s, length);
        EXPECT_EQ(_vuskSliderValue(s), value) << length;
    }
    // Wide again: where a reshape straight back to the same width puts it.
    VuskSlider direct = horizontal(1004, 500);
    _vuskSliderResize(direct, 1004);
    _vuskSliderResize(s, 1004);
    EXPECT_EQ(s.position, direct.position);
    // Guards against both sliders having dropped to the low end, which the equality alone would
    // accept.
    EXPECT_GT(s.position, 400);
}

// A true answer also uses up the step, so the order of these calls matters: the one at 1500 moves
// the due time to 1520.
TEST(VuskRules, RepeatStepsKeepToATwentyMillisecondGrid) {
    VuskWidget w;
    _vuskRepeatStart(w, 1000);
    EXPECT_FALSE(_vuskRepeatDue(w, 1499));
    EXPECT_TRUE(_vuskRepeatDue(w, 1500));
    EXPECT_FALSE(_vuskRepeatDue(w, 1519));
    EXPECT_EQ(w.repeatDueMs, 1520);
    // A tick 70 ms late takes the four steps due by then at once; the next
    // one stays on the grid.
    int steps = 0;
    while (_vuskRepeatDue(w, 1590)) ++steps;
    EXPECT_EQ(steps, 4); // due at 1520, 1540, 1560 and 1580
    EXPECT_EQ(w.repeatDueMs, 1600);
}

// The second press comes without a release between, and pages from where the first left the thumb.
// The pointer is recorded for page presses too.
TEST(VuskEvents, PressBesideThePageAndArmsTheRepeat) {
    VuskWidget w;
    VuskSlider s = horizontal(1004, 500);
    EXPECT_TRUE(_vuskSliderButton(w, s, true, 700, 10));
    EXPECT_EQ(s.position, 540);
    EXPECT_EQ(w.direction, 1);
    EXPECT_EQ(w.dragged, nullptr);
    EXPECT_TRUE(_vuskSliderButton(w, s, true, 100, 10));
    EXPECT_EQ(s.position, 499); // 540 - 40.16
    EXPECT_EQ(w.direction, -1);
    EXPECT_EQ(w.lastX, 100);
    EXPECT_EQ(w.lastY, 10);
}

// 505 lies within 20 pixels of the thumb at 500, so the press starts a drag and leaves direction
// at 0, which means no repeat timer.
TEST(VuskEvents, ReleaseEndsDragRepeatAndHighlightUnreported) {
    VuskWidget w;
    VuskSlider s = horizontal(1004, 500);
    s.lit = 1;
    ASSERT_TRUE(_vuskSliderButton(w, s, true, 505, 10));
    EXPECT_EQ(w.dragged, &s);
    EXPECT_EQ(w.direction, 0);
    EXPECT_FALSE(_vuskSliderButton(w, s, false, 505, 10));
    EXPECT_EQ(w.dragged, nullptr);
    EXPECT_EQ(s.lit, 0);
    EXPECT_EQ(s.position, 500);
    EXPECT_EQ(_vuskSliderDrag(w, 600, 10), nullptr);
}

// The pointer counts from 4 to 997 here. At 997 the thumb is clamped to 978 but the last point
// stays 997, so moving back to 990 shifts the thumb by -7 at once, to 971. The slider is returned
// even for ignored motions.
TEST(VuskEvents, DragFollowsThePointerOnlyInsideTheTrack) {
    VuskWidget w;
    VuskSlider s = horizontal(1004, 23);
    ASSERT_TRUE(_vuskSliderButton(w, s, true, 23, 10));
    struct Step {
        int x, position, lastX;
    } steps[] = {
        {500, 500, 500},  {998, 500, 500}, {1200, 500, 500}, {-40, 500, 500},
        {3, 500, 500},    {600, 600, 600}, {997, 978, 997}, // clamped at the end
        {2000, 978, 997}, {990, 971, 990},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(_vuskSliderDrag(w, step.x, 10), &s);
        EXPECT_EQ(s.position, step.position) << step.x;
        EXPECT_EQ(w.lastX, step.lastX) << step.x;
    }
}

TEST(VuskEvents, RepeatStepsUntilAnEndThenOneMoreTickStops) {
    VuskWidget w;
    VuskSlider s = horizontal(1004, 23);
    ASSERT_TRUE(_vuskSliderButton(w, s, true, 900, 10));
    const unsigned ticket = w.ticket;
    // The press itself has already paged from 23 to 63, so only the later steps are counted. The
    // call that ends the loop finds the value at 1 and moves nothing.
    int steps = 0;
    while (_vuskSliderRepeatStep(w, ticket) == &s) ++steps;
    EXPECT_EQ(steps, 23); // 63, 103, ... 943, then 983 clamped to 978
    EXPECT_EQ(s.position, 978);
    EXPECT_EQ(_vuskSliderValue(s), 1.0f);

    ASSERT_TRUE(_vuskSliderButton(w, s, true, 10, 10));
    steps = 0;
    while (_vuskSliderRepeatStep(w, w.ticket) == &s) ++steps;
    EXPECT_EQ(steps, 23); // steps of 40.16 truncated: 937, 896, ... 35, then -5 clamped to 23
    EXPECT_EQ(s.position, 23);
}

// A repeat can stop for two reasons: after the release the first ticket is out of date, and the
// current one finds direction 0. The press on b then sets a direction again, so only the ticket
// check holds off the timer from a.
TEST(VuskEvents, RepeatEndsWithTheReleaseAndIgnoresEarlierTimers) {
    VuskWidget w;
    VuskSlider a = horizontal(1004, 500), b = horizontal(1004, 500);
    ASSERT_TRUE(_vuskSliderButton(w, a, true, 900, 10));
    const unsigned first = w.ticket;
    EXPECT_EQ(_vuskSliderRepeatStep(w, first), &a);
    EXPECT_FALSE(_vuskSliderButton(w, a, false, 900, 10));
    EXPECT_EQ(_vuskSliderRepeatStep(w, first), nullptr);
    EXPECT_EQ(_vuskSliderRepeatStep(w, w.ticket), nullptr);
    // A new press beside b: the timer of the press on a must not step anything.
    ASSERT_TRUE(_vuskSliderButton(w, b, true, 10, 10));
    const int aPosition = a.position, bPosition = b.position;
    EXPECT_EQ(_vuskSliderRepeatStep(w, first), nullptr);
    EXPECT_EQ(a.position, aPosition);
    EXPECT_EQ(b.position, bPosition);
    EXPECT_EQ(_vuskSliderRepeatStep(w, w.ticket), &b);
    EXPECT_EQ(b.position, bPosition - 41);
}

} // namespace
} // namespace vusk
