// The wxWidgets backend: the application object, the main frame with its GL
// drawing surface, and the application-wide exception report.
#pragma once

#include <functional>
#include <memory>

#include "platform.h"

namespace zenivo::platform {

using FormFactory = std::function<std::unique_ptr<FormEvents>(Window&)>;

// True makes every message box count as one that cannot be made: its caption
// and text go to standard error and it is answered OK. main sets it in the
// zenivo_noboxes test build to show that fallback; the toolkit's own state
// decides otherwise.
extern bool MessageBoxesUnavailable;

// Runs the application titled title whose main window (first captioned
// caption) sends its events to the object makeForm creates; returns the
// exit status. The toolkit is held to X11 whatever GDK_BACKEND says: the GL
// surface is GLX, which a Wayland session serves through XWayland. Without an
// X display, or when the toolkit cannot start on it, it says so on standard
// error and returns 1. The toolkit sees no command-line arguments but the
// program's name.
int RunWxApplication(char* programName, const char* title, const char* caption, FormFactory makeForm);

} // namespace zenivo::platform
