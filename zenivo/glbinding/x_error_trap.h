// The X error trap of the context operations.
#pragma once

#include "gl_context.h"

#include <X11/Xlib.h>

#include <array>

namespace glb {

inline constexpr const char* GenericFailure = "An operating-system call failed";

// Collects the X errors that the GLX calls in its scope raise, so that a
// failure carries the system's text and no error reaches the toolkit's own
// (fatal) handler. Keep toolkit calls out of its scope: it replaces the
// process's X error handler while it lives.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : display_(display) {
        errorCode_ = 0;
        previous_ = XSetErrorHandler(&Record);
    }
    ~XErrorTrap() {
        if (display_) XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    [[noreturn]] void Fail(const char* call) {
        if (display_) XSync(display_, False);
        if (errorCode_ == 0 || !display_) throw EOSError(call, GenericFailure);
        std::array<char, 256> text{};
        XGetErrorText(display_, errorCode_, text.data(), static_cast<int>(text.size()));
        throw EOSError(call, text.data(), errorCode_);
    }

private:
    static int Record(Display*, XErrorEvent* event) {
        if (errorCode_ == 0) errorCode_ = event->error_code;
        return 0;
    }
    static inline int errorCode_ = 0;
    Display* display_;
    XErrorHandler previous_;
};

} // namespace glb
