// The wxWidgets backend: the application object, the main frame with its GL
// drawing surface, and the application-wide exception report.
#pragma once

#include <functional>
#include <memory>

#include "platform.h"

namespace zenivo::platform {

using FormFactory = std::function<std::unique_ptr<FormEvents>(Window&)>;

// Runs the application titled title whose main window (first captioned
// caption) sends its events to the object makeForm creates; returns the
// exit status. Without a display it says so on standard error and returns 1.
// The toolkit sees no command-line arguments but the program's name.
int RunWxApplication(char* programName, const char* title, const char* caption, FormFactory makeForm);

} // namespace zenivo::platform
