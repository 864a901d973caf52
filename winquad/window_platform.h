// What the window framework needs of the system: message boxes, display
// modes, one GL window with its context, events. platform_sdl.cpp provides
// it on SDL; the unit tests provide a recording one.
#pragma once

#include <vector>

#include "messages.h"

struct DisplayMode {
    int width;
    int height;
    int bits;
    int index; // the system's own number for the mode
};

// The pixel format asked for: colour and depth bits, double buffering.
struct PixelFormat {
    int colorBits;
    int depthBits;
    bool doubleBuffer;
};

// A window made, or (handle null) the report that says why there is none.
struct NewWindow {
    void* handle;
    Message failure;
};

struct WindowRequest {
    const char* title;
    int width; // client area
    int height;
    bool fullscreen;
    DisplayMode mode; // used in full screen only
    PixelFormat pixelFormat;
};

// The window messages the framework handles, already decoded.
enum class EventKind {
    Other,
    Quit,       // code: the quit code
    Close,      // the window's close button
    Activate,   // minimised: 1 while minimised
    Foreground, // on: 1 when the window comes to the foreground, 0 when it leaves
    KeyDown,    // key: a virtual-key code
    KeyUp,
    Size, // width, height of the client area
};

struct Event {
    EventKind kind = EventKind::Other;
    int a = 0; // code, minimised, on, key or width
    int b = 0; // height
};

class Platform {
public:
    using WindowHandle = void*;
    using ContextHandle = void*;

    virtual ~Platform() = default;

    // owner: the window the box belongs to, or null for a box on its own.
    virtual Answer showMessage(const MessageBox& box, WindowHandle owner) = 0;

    // The window system as a whole, brought up and down around each window.
    virtual bool registerClass() = 0;
    virtual bool unregisterClass() = 0;

    virtual std::vector<DisplayMode> displayModes() = 0;
    virtual void restoreDisplayMode(WindowHandle window) = 0;
    virtual void showCursor(bool shown) = 0;

    virtual NewWindow createWindow(const WindowRequest& request) = 0;
    // Shown, in front, focused. A full-screen window switches the display to
    // its mode here: false when the display does not show that mode after all.
    virtual bool showWindow(WindowHandle window) = 0;
    virtual bool destroyWindow(WindowHandle window) = 0;

    virtual ContextHandle createContext(WindowHandle window) = 0;
    // A null context releases the current one.
    virtual bool makeCurrent(WindowHandle window, ContextHandle context) = 0;
    virtual bool deleteContext(ContextHandle context) = 0;
    virtual void swapBuffers(WindowHandle window) = 0;

    // False when no event is pending; never waits.
    virtual bool pollEvent(Event& event) = 0;
    virtual void postQuit(int code) = 0;
    virtual void holdOffScreenSaver(bool held) = 0;
};
