#include "messages.h"

#include <array>

namespace {

constexpr const char* error = "ERROR";
constexpr const char* shutdownError = "SHUTDOWN ERROR";

// In the order of the enumeration. SDL gets the device context, picks the
// window's visual and sets it while it creates the window: of those texts only
// "Can't Find A Suitable PixelFormat." can come up (no visual meets the
// request); the others stay so the set is whole.
constexpr std::array<MessageBox, messageCount> boxes{{
    {"Would You Like To Run In Fullscreen Mode?", "Start FullScreen?", Buttons::YesNo, Icon::Question},
    {"The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?", "OPENGL",
     Buttons::YesNo, Icon::Exclamation},
    {"Program Will Now Close.", error, Buttons::Ok, Icon::Stop},
    {"Failed To Register The Window Class.", error, Buttons::Ok, Icon::Exclamation},
    {"Window Creation Error.", error, Buttons::Ok, Icon::Exclamation},
    {"Can't Create A GL Device Context.", error, Buttons::Ok, Icon::Exclamation},
    {"Can't Find A Suitable PixelFormat.", error, Buttons::Ok, Icon::Exclamation},
    {"Can't Set The PixelFormat.", error, Buttons::Ok, Icon::Exclamation},
    {"Can't Create A GL Rendering Context.", error, Buttons::Ok, Icon::Exclamation},
    {"Can't Activate The GL Rendering Context.", error, Buttons::Ok, Icon::Exclamation},
    {"Initialization Failed.", error, Buttons::Ok, Icon::Exclamation},
    {"Release Of DC And RC Failed.", shutdownError, Buttons::Ok, Icon::Information},
    {"Release Rendering Context Failed.", shutdownError, Buttons::Ok, Icon::Information},
    {"Release Device Context Failed.", shutdownError, Buttons::Ok, Icon::Information},
    {"Could Not Release hWnd.", shutdownError, Buttons::Ok, Icon::Information},
    {"Could Not Unregister Class.", shutdownError, Buttons::Ok, Icon::Information},
    {"Error loading jpg file.", error, Buttons::Ok, Icon::None},
}};

} // namespace

const MessageBox& messageBox(Message message) { return boxes[static_cast<std::size_t>(message)]; }
