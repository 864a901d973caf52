/*
 * Turns a thumb position in pixels into a value in 0..1 and back, and works out what presses,
 * drags and repeat ticks do to it, with plain numbers and no GLUT call. The value is computed from
 * position and length on demand; heldValue stands in while the track is too short. A press goes
 * through _vuskSliderButton, which chooses between a drag and a page step; the shared VuskWidget
 * carries that choice to later motion events and timer ticks.
 */
#include "vusk_rules.h"

#include <algorithm>
#include <cstdio>

namespace vusk {

float _vuskSliderValue(const VuskSlider& s) {
    const int span = s.length - spanMargin;
    // A track too short for the thumb to move keeps the value it had.
    if (span <= 0) return s.heldValue;
    return static_cast<float>(static_cast<double>(s.position - thumbLow) / span);
}

float _vuskBounded(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }

int _vuskSliderPlace(const VuskSlider& s, float value) {
    // Values outside [0, 1] (and NaN) would only be clamped afterwards; bounding
    // them first keeps the conversion to int defined.
    const double v = _vuskBounded(value);
    // With length 1004, 0.5 gives 955 * 0.5 + 23 = 500.5, cut to 500. Below length 49 the factor
    // is negative, so _vuskSliderResize clamps the result.
    return static_cast<int>((s.length - spanMargin) * v + thumbLow);
}

void _vuskSliderClamp(VuskSlider& s) {
    if (s.position > s.length - thumbHighMargin)
        s.position = s.length - thumbHighMargin;
    else if (s.position < thumbLow)
        s.position = thumbLow;
}

int _vuskSliderHit(const VuskSlider& s, int x, int y) {
    const int at = s.vertical ? y : x;
    if (s.position - thumbReach < at && at < s.position + thumbReach) return 0;
    return at >= s.position ? 1 : -1;
}

int _vuskFlippedY(const VuskSlider& s, int parentHeight, int y) {
    if (s.height >= 0) return s.height - y;
    return (parentHeight + s.height - s.y) - y;
}

void _vuskSliderPage(VuskSlider& s, int direction) {
    s.position = static_cast<int>(s.position + direction * (pageFraction * s.length));
    _vuskSliderClamp(s);
}

VuskRect _vuskSliderLayout(const VuskSlider& s, int parentWidth, int parentHeight) {
    // The + 1 makes -1 mean flush with the far edge: x = -1 and width 30 in a parent 200 wide give
    // 170.
    return {
        s.x >= 0 ? s.x : s.x + parentWidth - s.width + 1,
        s.y >= 0 ? s.y : s.y + parentHeight - s.height + 1,
        s.width >= 0 ? s.width : parentWidth + s.width - s.x,
        s.height >= 0 ? s.height : parentHeight + s.height - s.y,
    };
}

void _vuskSliderResize(VuskSlider& s, int length) {
    // Read before the length changes, since the value depends on the old position and length
    // together.
    const float value = _vuskSliderValue(s);
    s.heldValue = value;
    s.length = length;
    s.position = _vuskSliderPlace(s, value);
    _vuskSliderClamp(s);
}

VuskSlider* _vuskSliderOf(const VuskWidget& w, int window) {
    for (VuskSlider* s = w.head; s; s = s->next)
        if (s->window == window) return s;
    std::printf("vusk: _vuskCurrentSlider() failed!\n");
    return nullptr;
}

bool _vuskSliderButton(VuskWidget& w, VuskSlider& s, bool pressed, int x, int y) {
    w.dragged = nullptr;
    w.direction = 0;
    ++w.ticket;
    w.lastX = x;
    w.lastY = y;
    if (!pressed) {
        s.lit = 0;
        return false;
    }
    const int hit = _vuskSliderHit(s, x, y);
    if (hit == 0)
        w.dragged = &s;
    else
        _vuskSliderPage(s, hit);
    w.direction = hit;
    w.repeating = hit ? &s : nullptr;
    return true;
}

VuskSlider* _vuskSliderDrag(VuskWidget& w, int x, int y) {
    VuskSlider* s = w.dragged;
    if (!s) return nullptr;
    int& last = s->vertical ? w.lastY : w.lastX;
    const int at = s->vertical ? y : x;
    // Outside the track neither the thumb nor the last point follows the pointer, so the first
    // event back inside makes up the whole distance at once.
    last = std::min(std::max(last, 4), s->length - 6);
    if (3 < at && at < s->length - 6) {
        s->position += at - last;
        last = at;
    }
    _vuskSliderClamp(*s);
    return s;
}

void _vuskRepeatStart(VuskWidget& w, int nowMs) { w.repeatDueMs = nowMs + repeatDelayMs; }

bool _vuskRepeatDue(VuskWidget& w, int nowMs) {
    if (nowMs < w.repeatDueMs) return false;
    w.repeatDueMs += repeatPeriodMs;
    return true;
}

VuskSlider* _vuskSliderRepeatStep(VuskWidget& w, unsigned ticket) {
    if (ticket != w.ticket || w.direction == 0 || !w.repeating) return nullptr;
    // The value before the step decides, so reaching an end costs one more tick.
    const float value = _vuskSliderValue(*w.repeating);
    if (value <= 0.0f || value >= 1.0f) return nullptr;
    _vuskSliderPage(*w.repeating, w.direction);
    return w.repeating;
}

} // namespace vusk
