// The slider's rules that need no window: geometry, value, paging, dragging,
// auto-repeat. vusk.cpp connects them to GLUT and draws.
#pragma once

#include "vusk.h"

namespace vusk {

// The thumb is drawn 43 pixels long from position - 20, so it covers
// position - 20 .. position + 23. The track's bevel is 3 pixels wide: at 23
// the thumb starts at 3, at length - 26 it ends at length - 3, just inside
// the bevel at either end. The travel between the two, length - 49 pixels,
// is what the value maps onto 0..1.
constexpr int thumbLow = 23;        // lowest thumb position
constexpr int thumbHighMargin = 26; // highest position = length - 26
constexpr int spanMargin = 49;      // value = (position - 23) / (length - 49)
constexpr int thumbReach = 20;      // hit zone (position - 20, position + 20); drawn from position - 20
constexpr int thumbLength = 43;
constexpr int thumbInset = 3; // across the axis, inside the track's bevel
// A press beside the thumb pages by 1/25 of the length, so 25 pages cross it;
// held, it repeats as a scroll bar does: after a pause, then quickly.
constexpr double pageFraction = 0.04;
constexpr int repeatDelayMs = 500;
constexpr int repeatPeriodMs = 20;

struct VuskSlider {
    int vertical = 0;
    int parent = 0;
    int window = 0;
    int x = 0, y = 0;          // as given; negative = from the parent's far edge
    int width = 0, height = 0; // as given; negative = parent size less that, less the position
    int length = 0;            // resolved extent along the axis
    int position = 0;          // thumb, from the left or bottom edge
    float heldValue = 0.0f;    // the value while the track is too short to hold a thumb
    int lit = 0;
    VuskCallback callback = nullptr;
    VuskSlider* next = nullptr;
};

// State shared by all sliders.
struct VuskWidget {
    VuskSlider* head = nullptr;
    VuskSlider* dragged = nullptr;
    int lastX = 0, lastY = 0; // y upward
    int direction = 0;        // auto-repeat: -1, 0, +1
    // Every button event takes a new ticket; a repeat timer only acts while it
    // carries the current one, so a timer left from an earlier press is void.
    unsigned ticket = 0;
    VuskSlider* repeating = nullptr;
    int repeatDueMs = 0; // when the next auto-repeat step is due, on the program's clock
};

struct VuskRect {
    int x, y, width, height;
    bool operator==(const VuskRect&) const = default;
};

float _vuskSliderValue(const VuskSlider& s);
// The value brought into [0, 1]; NaN gives 0.
float _vuskBounded(float value);
int _vuskSliderPlace(const VuskSlider& s, float value);
void _vuskSliderClamp(VuskSlider& s);
// 0 on the thumb, +1 beside it towards the high end, -1 towards the low end.
int _vuskSliderHit(const VuskSlider& s, int x, int y);
// GLUT's y (from the top) turned upward; parentHeight matters only for a
// slider whose height was given negative.
int _vuskFlippedY(const VuskSlider& s, int parentHeight, int y);
// One page step (direction -1 or +1), truncated toward zero, clamped.
void _vuskSliderPage(VuskSlider& s, int direction);
// Where the sub-window goes in a parent of that size.
VuskRect _vuskSliderLayout(const VuskSlider& s, int parentWidth, int parentHeight);
// A new length, keeping the value as far as single precision keeps it.
void _vuskSliderResize(VuskSlider& s, int length);
// The slider of a window; prints the failure line when there is none.
VuskSlider* _vuskSliderOf(const VuskWidget& w, int window);

// A button event at (x, y upward) in s. Returns whether it is reported (a
// press); afterwards w.direction != 0 asks for the auto-repeat timer.
bool _vuskSliderButton(VuskWidget& w, VuskSlider& s, bool pressed, int x, int y);
// A motion event; returns the dragged slider (to report), or none.
VuskSlider* _vuskSliderDrag(VuskWidget& w, int x, int y);
// The first auto-repeat step is due repeatDelayMs after a press at nowMs.
void _vuskRepeatStart(VuskWidget& w, int nowMs);
// Whether a step is due by nowMs; if so the next one is due a period later.
// Steps keep to that grid however late the ticks come: a late tick takes
// every step that is due at once.
bool _vuskRepeatDue(VuskWidget& w, int nowMs);
// An auto-repeat step; returns the slider it stepped (to report and tick
// again), or none when the repeat is over.
VuskSlider* _vuskSliderRepeatStep(VuskWidget& w, unsigned ticket);

} // namespace vusk
