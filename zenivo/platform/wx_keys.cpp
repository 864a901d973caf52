/*
 * Turns a toolkit key event into the numbers the viewer's tables use, in two independent halves:
 * VirtualKeyOf names the key, CharacterOf the character typed. Both take the X key symbol beside
 * the wx value, because the wx value alone can be missing or ambiguous. The functions keep no
 * state; they read constant tables and return 0 for no key or no character.
 */
#include "wx_keys.h"

#include <iterator>

#include <wx/defs.h>

#include "ascii_case.h"

namespace zenivo::platform {

namespace {

struct KeyNumber {
    uint32_t Code;
    uint16_t VirtualKey;
};

// X key symbols first: media and volume keys, and the keys whose wx code
// depends on the keyboard layout.
constexpr KeyNumber KeySymbols[] = {
    {0x1008FF11, 174}, {0x1008FF13, 175}, {0x1008FF12, 173}, {0x1008FF17, 176}, {0x1008FF16, 177},
    {0x1008FF15, 178}, {0x1008FF14, 179}, {0xFF13, 19},      {0xFFAB, 107},     {0xFFAD, 109},
};

// Letters, digits, F keys and keypad digits are absent because VirtualKeyOf computes them. Several
// codes may share one number: '=' and '+' both give 187.
constexpr KeyNumber WxCodes[] = {
    {WXK_BACK, 8},
    {WXK_TAB, 9},
    {WXK_RETURN, 13},
    {WXK_NUMPAD_ENTER, 13},
    {WXK_SHIFT, 16},
    {WXK_CONTROL, 17},
    {WXK_ALT, 18},
    {WXK_PAUSE, 19},
    {WXK_CAPITAL, 20},
    {WXK_ESCAPE, 27},
    {WXK_SPACE, 32},
    {WXK_PAGEUP, 33},
    {WXK_PAGEDOWN, 34},
    {WXK_END, 35},
    {WXK_HOME, 36},
    {WXK_LEFT, 37},
    {WXK_UP, 38},
    {WXK_RIGHT, 39},
    {WXK_DOWN, 40},
    {WXK_PRINT, 42},
    {WXK_SNAPSHOT, 44},
    {WXK_INSERT, 45},
    {WXK_DELETE, 46},
    {WXK_WINDOWS_LEFT, 91},
    {WXK_WINDOWS_RIGHT, 92},
    {WXK_WINDOWS_MENU, 93},
    {WXK_NUMPAD_MULTIPLY, 106},
    {WXK_MULTIPLY, 106},
    {WXK_NUMPAD_ADD, 107},
    {WXK_ADD, 107},
    {WXK_NUMPAD_SEPARATOR, 108},
    {WXK_NUMPAD_SUBTRACT, 109},
    {WXK_SUBTRACT, 109},
    {WXK_NUMPAD_DECIMAL, 110},
    {WXK_NUMPAD_DIVIDE, 111},
    {WXK_NUMPAD_LEFT, 37},
    {WXK_NUMPAD_UP, 38},
    {WXK_NUMPAD_RIGHT, 39},
    {WXK_NUMPAD_DOWN, 40},
    {WXK_NUMPAD_HOME, 36},
    {WXK_NUMPAD_END, 35},
    {WXK_NUMPAD_PAGEUP, 33},
    {WXK_NUMPAD_PAGEDOWN, 34},
    {WXK_NUMPAD_INSERT, 45},
    {WXK_NUMPAD_DELETE, 46},
    {WXK_NUMLOCK, 144},
    {WXK_SCROLL, 145},
    {WXK_VOLUME_MUTE, 173},
    {WXK_VOLUME_DOWN, 174},
    {WXK_VOLUME_UP, 175},
    {WXK_MEDIA_NEXT_TRACK, 176},
    {WXK_MEDIA_PREV_TRACK, 177},
    {WXK_MEDIA_STOP, 178},
    {WXK_MEDIA_PLAY_PAUSE, 179},
    {';', 186},
    {'=', 187},
    {'+', 187},
    {',', 188},
    {'-', 189},
    {'.', 190},
    {'/', 191},
    {'`', 192},
    {'[', 219},
    {'\\', 220},
    {']', 221},
    {'\'', 222},
};

// The first match wins. 0 means not found, so no table entry may map to 0.
uint16_t Lookup(const KeyNumber* begin, const KeyNumber* end, uint32_t code) {
    for (const KeyNumber* k = begin; k != end; ++k)
        if (k->Code == code) return k->VirtualKey;
    return 0;
}

} // namespace

// A key symbol match beats the wx code, so a key that arrives as WXK_NONE with symbol 0x1008FF13
// still gives 175.
uint16_t VirtualKeyOf(int wxKeyCode, uint32_t keySym) {
    if (uint16_t vk = Lookup(std::begin(KeySymbols), std::end(KeySymbols), keySym)) return vk;
    // Both cases of a letter give the capital's code: 'w' becomes 87.
    if ((wxKeyCode >= 'a' && wxKeyCode <= 'z') || (wxKeyCode >= 'A' && wxKeyCode <= 'Z') ||
        (wxKeyCode >= '0' && wxKeyCode <= '9'))
        return static_cast<uint16_t>(AsciiUpper(static_cast<uint32_t>(wxKeyCode)));
    // Relies on consecutive wx codes: WXK_F5 gives 112 + 4 = 116.
    if (wxKeyCode >= WXK_F1 && wxKeyCode <= WXK_F24) return static_cast<uint16_t>(112 + (wxKeyCode - WXK_F1));
    if (wxKeyCode >= WXK_NUMPAD0 && wxKeyCode <= WXK_NUMPAD9)
        return static_cast<uint16_t>(96 + (wxKeyCode - WXK_NUMPAD0));
    // A negative code would turn into a huge unsigned number in the cast below.
    if (wxKeyCode < 0) return 0;
    return Lookup(std::begin(WxCodes), std::end(WxCodes), static_cast<uint32_t>(wxKeyCode));
}

uint32_t CharacterOf(uint32_t character, uint32_t keySym, bool ctrl) {
    // By X key symbol: with Ctrl held wx gives Ctrl+M and Enter the same
    // key code.
    struct CtrlCharacter {
        uint32_t KeySym;
        uint32_t Plain, WithCtrl;
    };
    // Symbol and character must both match: Ctrl+M also carries 13, but its symbol is 'm', so it
    // stays 13.
    static constexpr CtrlCharacter table[] = {{0xFF0D, 13, 10}, {0xFF8D, 13, 10}, {0xFF08, 8, 127}};
    if (!ctrl) return character;
    for (const CtrlCharacter& entry : table)
        if (entry.KeySym == keySym && entry.Plain == character) return entry.WithCtrl;
    // Only digits whose symbol equals the character are dropped; '1' with symbol 0xFFB1 stays '1'.
    if (character >= '0' && character <= '9' && keySym == character) return 0;
    return character;
}

} // namespace zenivo::platform
