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
// exit status.
int RunWxApplication(int argc, char** argv, const char* title, const char* caption,
                     FormFactory makeForm);

} // namespace zenivo::platform
