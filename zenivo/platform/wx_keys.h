// wxWidgets key codes (and, for keys wx has no code for, X key symbols) as
// the Windows virtual-key numbers the viewer's tables use.
#pragma once

#include <cstdint>

namespace zenivo::platform {

// 0 when the key has no virtual-key number.
uint16_t VirtualKeyOf(int wxKeyCode, uint32_t keySym);

// The character a typed key gives, as the viewer's tables expect it: GTK
// gives Enter, Backspace and the digits their plain characters with Ctrl
// held, where the tables count on 10, 127 and no character at all (0).
// Every other key and combination keeps the toolkit's character.
uint32_t CharacterOf(uint32_t character, uint32_t keySym, bool ctrl);

} // namespace zenivo::platform
