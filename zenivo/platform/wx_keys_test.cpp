/*
 * Table-driven checks of the two key translations, calling them directly with plain numbers, so no
 * window or key event is needed. Each row holds the inputs and the expected result, and a failing
 * row does not stop the ones after it.
 */
#include "wx_keys.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

namespace zenivo::platform {
namespace {

// Rows with symbol 0 test the wx code alone, and rows with WXK_NONE the symbol alone; Pause is
// reached both ways. The last two rows expect 0: one has neither input, the other a code outside
// every range and table.
TEST(WxKeys, VirtualKeyNumbers) {
    struct Case {
        int code;
        uint32_t sym;
        uint16_t vk;
    } cases[] = {
        {WXK_LEFT, 0xFF51, 37},
        {WXK_RIGHT, 0xFF53, 39},
        {WXK_UP, 0xFF52, 38},
        {WXK_DOWN, 0xFF54, 40},
        {WXK_BACK, 0xFF08, 8},
        {WXK_TAB, 0xFF09, 9},
        {WXK_PAUSE, 0, 19},
        {WXK_NONE, 0xFF13, 19},
        {WXK_PAGEUP, 0, 33},
        {WXK_PAGEDOWN, 0, 34},
        {WXK_END, 0, 35},
        {WXK_HOME, 0, 36},
        {WXK_INSERT, 0, 45},
        {WXK_F1, 0, 112},
        {WXK_F5, 0, 116},
        {WXK_F9, 0, 120},
        {WXK_F10, 0, 121},
        {'A', 0x61, 65},
        {'w', 0x77, 87},
        {'7', 0x37, 55},
        {WXK_NUMPAD_ADD, 0xFFAB, 107},
        {WXK_NUMPAD_SUBTRACT, 0, 109},
        {'=', 0x3D, 187},
        {'-', 0x2D, 189},
        {WXK_NONE, 0x1008FF13, 175},
        {WXK_NONE, 0x1008FF11, 174},
        {WXK_NONE, 0x1008FF17, 176},
        {WXK_NONE, 0x1008FF16, 177},
        {WXK_NONE, 0x1008FF15, 178},
        {WXK_VOLUME_UP, 0, 175},
        {WXK_MEDIA_STOP, 0, 178},
        {WXK_NONE, 0, 0},
        {0x20AC, 0x20AC, 0},
    };
    // The inputs are printed in decimal to identify the row, so symbol 0xFF51 shows as 65361.
    for (auto c : cases) EXPECT_EQ(VirtualKeyOf(c.code, c.sym), c.vk) << c.code << " " << c.sym;
}

// Enter and Backspace change only with Ctrl held and their own symbol; the same characters typed
// as Ctrl+M and Ctrl+H must pass through unchanged.
TEST(WxKeys, CharactersWithCtrl) {
    struct Case {
        uint32_t character;
        uint32_t sym;
        bool ctrl;
        // The expected result, where 0 stands for no character.
        uint32_t given;
    } cases[] = {
        {13, 0xFF0D, true, 10}, {13, 0xFF8D, true, 10}, {8, 0xFF08, true, 127},  {'1', '1', true, 0},
        {'0', '0', true, 0},    {'9', '9', true, 0},    {13, 0xFF0D, false, 13}, {8, 0xFF08, false, 8},
        {'1', '1', false, '1'}, {13, 'm', true, 13},    {8, 'h', true, 8},       {7, 'g', true, 7},
        {'!', '!', true, '!'},  {'a', 'a', true, 'a'},  {' ', ' ', true, ' '},   {'1', 0xFFB1, true, '1'},
    };
    for (auto c : cases) EXPECT_EQ(CharacterOf(c.character, c.sym, c.ctrl), c.given) << c.character << " " << c.sym;
}

} // namespace
} // namespace zenivo::platform
