#include "framework.h"
#include "platform_sdl.h"

#include <gtest/gtest.h>

TEST(VirtualKeys, TheKeysInUseAndTheirNeighbours) {
    const std::pair<SDL_Keycode, int> keys[] = {
        {SDLK_ESCAPE, vk::escape}, {SDLK_F1, vk::f1}, {SDLK_F2, 0x71}, {SDLK_F12, 0x7B},  {SDLK_a, 'A'},
        {SDLK_z, 'Z'},             {SDLK_0, '0'},     {SDLK_9, '9'},   {SDLK_LEFT, 0x25}, {SDLK_RETURN, 0x0D},
        {SDLK_F13, -1},            {SDLK_LCTRL, -1},  {SDLK_UNKNOWN, -1},
    };
    for (const auto& [key, code] : keys) EXPECT_EQ(virtualKeyOf(key), code) << SDL_GetKeyName(key);
}

TEST(MessageIcons, EachKindHasItsSdlFlag) {
    EXPECT_EQ(iconFlag(Icon::None), 0u);
    EXPECT_EQ(iconFlag(Icon::Question), Uint32(SDL_MESSAGEBOX_INFORMATION));
    EXPECT_EQ(iconFlag(Icon::Exclamation), Uint32(SDL_MESSAGEBOX_WARNING));
    EXPECT_EQ(iconFlag(Icon::Stop), Uint32(SDL_MESSAGEBOX_ERROR));
    EXPECT_EQ(iconFlag(Icon::Information), Uint32(SDL_MESSAGEBOX_INFORMATION));
}
