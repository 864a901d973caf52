// wxWidgets key codes (and, for keys wx has no code for, X key symbols) as
// the Windows virtual-key numbers the viewer's tables use.
#pragma once

#include <cstdint>

namespace zenivo::platform {

// 0 when the key has no virtual-key number.
uint16_t VirtualKeyOf(int wxKeyCode, uint32_t keySym);

} // namespace zenivo::platform
