// The device context of a window, as the context operations see it: the X
// display and screen, the drawable of the GL drawing surface, its kind, and
// its pixel format (a GLX_FBCONFIG_ID).
//
// The viewer's platform layer implements it over a wxGLCanvas; the tests
// implement it over a plain X window. CreateGLContext only asks the kind,
// reads the current pixel format and, when it differs from the chosen one,
// sets it; everything else it does through the bound GLX entry points.
#pragma once

// The X and GLX handle types, declared as <X11/Xlib.h> and <GL/glx.h> do, so
// that this header brings no Xlib macros along.
typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID GLXDrawable;
typedef struct __GLXcontextRec* GLXContext;
typedef struct __GLXFBConfigRec* GLXFBConfig;

namespace glb {

// What kind of X drawable the handle names, the answer GetObjectType gives
// on the original platform: 0 for an invalid handle.
enum class DeviceContextKind : int {
    Invalid = 0,
    Window = 1, // an on-screen window
    Pixmap = 2, // an off-screen pixmap, in place of a memory device context
};

class GLDeviceContext {
public:
    virtual ~GLDeviceContext() = default;

    // The X connection and screen the surface lives on; never null for a
    // valid context.
    virtual Display* XDisplay() const = 0;
    virtual int XScreen() const = 0;

    // The GLX drawable that contexts are made current on and buffers swapped
    // on; None until SetPixelFormat has created the surface.
    virtual GLXDrawable Drawable() const = 0;

    virtual DeviceContextKind GetObjectType() const = 0;

    // The GLX_FBCONFIG_ID of the surface; 0 before it has one.
    virtual int GetPixelFormat() const = 0;

    // Gives the surface the config with this GLX_FBCONFIG_ID (the viewer
    // creates its wxGLCanvas pinned to it, filling the client area). An X
    // window takes its visual when it is created, so a second, different id
    // fails: the result is false and nothing changes.
    virtual bool SetPixelFormat(int fbConfigId) = 0;
};

} // namespace glb
