// Every message box winquad can show: text, caption, buttons and icon.
#pragma once

#include <cstddef>

enum class Buttons { Ok, YesNo };
enum class Icon { None, Question, Exclamation, Stop, Information };
// None: the box was closed without a button, or could not be shown.
enum class Answer { None, Ok, Yes, No };

struct MessageBox {
    const char* text;
    const char* caption;
    Buttons buttons;
    Icon icon;
};

enum class Message {
    StartFullscreen,
    ModeRefused,
    WillClose,
    RegisterClassFailed,
    WindowCreationFailed,
    DeviceContextFailed,
    PixelFormatNotFound,
    PixelFormatNotSet,
    ContextCreationFailed,
    ContextActivationFailed,
    InitializationFailed,
    ReleaseCurrentFailed,
    ReleaseContextFailed,
    ReleaseDeviceContextFailed,
    ReleaseWindowFailed,
    UnregisterClassFailed,
    PictureMissing,
};

inline constexpr std::size_t messageCount = static_cast<std::size_t>(Message::PictureMissing) + 1;

const MessageBox& messageBox(Message message);
