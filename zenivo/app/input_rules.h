// The viewer's key, mouse and menu bindings as tables. Keys are Windows
// virtual-key numbers (the caption shows them); the platform layer turns its
// own key codes into these.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "values.h"

namespace zenivo {

enum class Command {
    NextSkybox,
    PreviousSkybox,
    SelectSkybox, // argument: the position in the catalogue
    Reload,
    ScrollLeft,
    ScrollRight,
    StopScrolling,
    FullScreen,
    LookHorizontal,
    FaceFront,
    ResetZoom,
    ResetView,
    CentreWindow,
    ShrinkWindow,
    GrowWindow,
    About,
    Close,
};

struct Action {
    Command command;
    int argument = 0;
    bool operator==(const Action&) const = default;
};

namespace vk {
inline constexpr uint16_t Back = 8, Tab = 9, Return = 13, Pause = 19, Escape = 27, Space = 32;
inline constexpr uint16_t Prior = 33, Next = 34, End = 35, Home = 36;
inline constexpr uint16_t Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45;
inline constexpr uint16_t F1 = 112, F2 = 113, F3 = 114, F4 = 115, F5 = 116, F6 = 117, F7 = 118, F8 = 119, F9 = 120,
                          F10 = 121;
inline constexpr uint16_t Add = 107, Subtract = 109;
inline constexpr uint16_t VolumeDown = 174, VolumeUp = 175, MediaNext = 176, MediaPrevious = 177, MediaStop = 178;
inline constexpr uint16_t OemPlus = 187, OemMinus = 189;
} // namespace vk

// One entry of the pop-up menu; a separator has no caption and runs nothing,
// every other entry runs its command, and no two run the same one.
struct MenuEntry {
    const char* Name;    // the item's design name
    const char* Caption; // English caption; nullptr for a separator
    const char* German;
    uint16_t Shortcut; // virtual key, 0 for none
    const char* ShortcutText;
    std::optional<Command> Runs; // none for a separator
};

// PopupMenu1 as designed, top to bottom (the run-time submenu is inserted
// above these when the menu first opens).
std::span<const MenuEntry> DesignMenu();
// The entry that runs command; it must be one of the menu's.
const MenuEntry& DesignMenuEntry(Command command);

// The command a bare key press (no Shift, Ctrl or Alt) runs as a menu
// shortcut, if the key is one.
std::optional<Action> ShortcutAction(uint16_t key);
// The command run when a key is released.
std::optional<Action> KeyUpAction(uint16_t key);
// The Windows-1252 code of a Unicode character that has one in 0x80 to
// 0x9F (U+0192 is 131); any other character as it is.
uint32_t Windows1252Code(uint32_t character);
// The command a typed character (Unicode) runs, looked up by its
// Windows-1252 code, letters taken upper case.
std::optional<Action> KeyPressAction(uint32_t character);

using KeyStateTable = std::array<bool, 256>;

struct TimerStep {
    float DeltaYaw = 0;
    float DeltaPitch = 0;
    float Zoom = 0;
    enum class Reset { Nothing, View, Zoom } Then = Reset::Nothing;
    bool operator==(const TimerStep&) const = default;
};

// What one tick of the key-repeat timer (RepeatKeyTimerInterval) does with
// the held keys and the scroll speed.
TimerStep RepeatKeyStep(const KeyStateTable& keys, float scrollSpeed);

} // namespace zenivo
