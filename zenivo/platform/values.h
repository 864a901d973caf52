// The small value types the viewer's rules and the platform layer pass each
// other: rectangles and sizes in screen pixels, the main window's sizes, a
// point, and the period of the key-repeat timer.
#pragma once

namespace zenivo {

struct Bounds {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const Bounds&) const = default;
};

struct Extent {
    int Width = 0, Height = 0;
    bool operator==(const Extent&) const = default;
};

// Outer sizes of the main window, the window manager's frame included.
inline constexpr Extent InitialWindowSize{640, 480};
inline constexpr Extent MinimumWindowSize{480, 200};

struct Point {
    int X = 0, Y = 0;
};

// The backend's timer fires this often; the view's key steps are per tick.
inline constexpr int RepeatKeyTimerInterval = 30; // milliseconds

} // namespace zenivo
