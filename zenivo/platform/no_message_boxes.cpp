// zenivo_noboxes: the viewer on a desktop where no message box can be made.
// Tests hold its stand-in for a box (caption and text on standard error, the
// default answer) to the real program's exit codes; it is not installed.
#include "wx_application.h"

namespace {

const bool noBoxes = [] {
    zenivo::platform::MessageBoxesUnavailable = true;
    return true;
}();

} // namespace
