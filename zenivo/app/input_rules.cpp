/*
 * Turns menu shortcuts, released keys, typed characters and held keys into commands or view steps.
 * The lookups search constant tables from the top and return the first match, or an empty result
 * when nothing is bound; typed characters are first brought to an upper-case Windows-1252 code.
 * RepeatKeyStep reads the table of held keys instead and lets later checks overwrite earlier ones.
 * No state is kept between calls, so their order does not matter. The bindings overlap: F9 is in
 * the menu, in the key-up table and in RepeatKeyStep, so rebinding it in one place leaves the
 * others as they were.
 */
#include "input_rules.h"

#include <stdexcept>

#include "ascii_case.h"

namespace zenivo {

namespace {

// The searches rely on the empty Runs of a separator to pass over it. A shortcut of 0 does not
// mark one: Next Skybox has a command but no key.
constexpr MenuEntry Menu[] = {
    {"ShowNextSkybox", "Next Skybox", "N\u00E4chste Skybox", 0, "", Command::NextSkybox},
    {"ShowPreviousSkybox", "Previous Skybox", "Vorherige Skybox", vk::Back, "Backspace", Command::PreviousSkybox},
    {"N1", nullptr, nullptr, 0, "", std::nullopt},
    {"MenuScrollLeft", "Scroll Left", "Nach links drehen", vk::F1, "F1", Command::ScrollLeft},
    {"MenuScrollRight", "Scroll Right", "Nach rechts drehen", vk::F2, "F2", Command::ScrollRight},
    {"N2", nullptr, nullptr, 0, "", std::nullopt},
    {"ViewFullScreen", "Full Screen", "Gesamter Bildschirm", vk::F6, "F6", Command::FullScreen},
    {"LookHorizontal1", "Look Horizontal", "Horizontalblick", vk::F7, "F7", Command::LookHorizontal},
    {"ResetZoom", "Reset Zoom", "Zoom r\u00FCcksetzen", vk::F8, "F8", Command::ResetZoom},
    {"ResetView", "Reset View", "Ansicht r\u00FCcksetzen", vk::F9, "F9", Command::ResetView},
    {"N3", nullptr, nullptr, 0, "", std::nullopt},
    {"MenuAbout", "About", "\u00DCber", vk::F10, "F10", Command::About},
};

struct KeyBinding {
    uint16_t Key;
    Command Runs;
};

constexpr KeyBinding KeyUpBindings[] = {
    {vk::Tab, Command::FullScreen},  {vk::MediaStop, Command::FullScreen}, {vk::Pause, Command::ResetView},
    {vk::F9, Command::ResetView},    {vk::Prior, Command::PreviousSkybox}, {vk::MediaPrevious, Command::PreviousSkybox},
    {vk::Next, Command::NextSkybox}, {vk::MediaNext, Command::NextSkybox}, {vk::End, Command::LookHorizontal},
    {vk::Home, Command::FaceFront},  {vk::Insert, Command::ResetZoom},     {vk::F5, Command::Reload},
};

struct CharBinding {
    uint32_t Character;
    Command Runs;
};

// Entries must have the form KeyPressAction searches for: letters in upper case, and Windows-1252
// codes instead of Unicode points. A digit added here would not be reached, because digits return
// before the search.
constexpr CharBinding CharBindings[] = {
    {7, Command::FullScreen},     {13, Command::FullScreen},    {'F', Command::FullScreen},
    {8, Command::PreviousSkybox}, {27, Command::Close},         {' ', Command::NextSkybox},
    {'A', Command::ScrollLeft},   {'D', Command::ScrollRight},  {'Q', Command::StopScrolling},
    {'C', Command::CentreWindow}, {'H', Command::FaceFront},    {'I', Command::About},
    {'L', Command::Reload},       {'O', Command::ShrinkWindow}, {'P', Command::GrowWindow},
    {'R', Command::ResetView},    {131, Command::ResetView},    {'V', Command::LookHorizontal},
    {'Z', Command::ResetZoom},
};

// Each pair of the zoom keys overrides the pairs before it.
struct ZoomPair {
    uint16_t In, Out;
};
constexpr ZoomPair ZoomPairs[] = {
    {vk::Add, vk::Subtract}, {vk::VolumeUp, vk::VolumeDown}, {vk::OemPlus, vk::OemMinus}, {vk::F3, vk::F4}};

// Windows numbers the letter keys by their upper-case ASCII codes, so these index the key table
// directly.
constexpr uint16_t KeyW = 'W', KeyS = 'S';

} // namespace

std::span<const MenuEntry> DesignMenu() { return Menu; }

const MenuEntry& DesignMenuEntry(Command command) {
    // An empty Runs compares unequal to any command, so a separator cannot be returned. The
    // reference points into the constant table and stays valid for the whole run.
    for (const MenuEntry& entry : Menu)
        if (entry.Runs == command) return entry;
    throw std::invalid_argument("no menu entry runs that command");
}

std::optional<Action> ShortcutAction(uint16_t key) {
    // The test against 0 keeps key 0 from matching Next Skybox, whose shortcut is 0.
    for (const MenuEntry& entry : Menu)
        if (entry.Runs && entry.Shortcut == key && key != 0) return Action{*entry.Runs};
    return std::nullopt;
}

std::optional<Action> KeyUpAction(uint16_t key) {
    for (const KeyBinding& binding : KeyUpBindings)
        if (binding.Key == key) return Action{binding.Runs};
    return std::nullopt;
}

uint32_t Windows1252Code(uint32_t character) {
    // Unicode points of the codes 0x80 to 0x9F; the holes of the code page are 0.
    static constexpr uint16_t High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                          0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // Codes up to 0xFF pass unchanged, so 0x83 and U+0192 both give 131; the latter is High[3],
    // hence 0x80 + 3. The bound also keeps a character 0 from matching a hole.
    if (character > 0xFF)
        for (uint32_t code = 0; code < 32; ++code)
            if (High[code] == character) return 0x80 + code;
    return character;
}

std::optional<Action> KeyPressAction(uint32_t character) {
    character = Windows1252Code(character);
    character = AsciiUpper(character);
    // The digit itself becomes the argument: '0' selects position 0 and '7' position 7.
    if (character >= '0' && character <= '9') return Action{Command::SelectSkybox, static_cast<int>(character - '0')};
    for (const CharBinding& binding : CharBindings)
        if (binding.Character == character) return Action{binding.Runs};
    return std::nullopt;
}

// Steps are per tick: at RepeatKeyTimerInterval (30 ms) half a degree makes
// about 17 degrees a second, W and S twice that.
static_assert(RepeatKeyTimerInterval == 30, "the key steps are measured for a 30 ms tick");

TimerStep RepeatKeyStep(const KeyStateTable& keys, float scrollSpeed) {
    TimerStep step;
    // With both arrows held, Left wins over Right, and below Up wins over Down.
    if (keys[vk::Left])
        step.DeltaYaw = -0.5f;
    else if (keys[vk::Right])
        step.DeltaYaw = 0.5f;
    if (keys[vk::Up])
        step.DeltaPitch = -0.5f;
    else if (keys[vk::Down])
        step.DeltaPitch = 0.5f;
    // W and S replace the pitch of the arrows and are not added to it: Up with S gives 1, not 0.5.
    if (keys[KeyW])
        step.DeltaPitch = -1;
    else if (keys[KeyS])
        step.DeltaPitch = 1;
    // The scroll speed is added to the yaw of the keys: Right with a speed of 0.25 gives 0.75, and
    // Left against a speed of 0.5 gives 0.
    if (scrollSpeed != 0) step.DeltaYaw = static_cast<float>(double(step.DeltaYaw) + scrollSpeed);
    // The loop runs through all pairs without a break, so the last held pair decides: Add with F4
    // sets 1, then -1. Within one pair, In wins.
    for (const ZoomPair& pair : ZoomPairs) {
        if (keys[pair.In])
            step.Zoom = 1;
        else if (keys[pair.Out])
            step.Zoom = -1;
    }
    // A step holds one reset only, so F9 is tested first and wins when F8 is held too.
    if (keys[vk::F9])
        step.Then = TimerStep::Reset::View;
    else if (keys[vk::F8])
        step.Then = TimerStep::Reset::Zoom;
    return step;
}

} // namespace zenivo
