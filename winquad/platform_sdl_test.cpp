#include "framework.h"
#include "platform_sdl.h"

#include <gtest/gtest.h>

TEST(VirtualKeys, TheKeysInUseAndTheirNeighbours) {
    const std::pair<SDL_Keycode, int> keys[] = {
        {SDLK_ESCAPE, vk::escape},
        {SDLK_F1, vk::f1},
        {SDLK_F2, 0x71},
        {SDLK_F12, 0x7B},
        {SDLK_a, 'A'},
        {SDLK_z, 'Z'},
        {SDLK_0, '0'},
        {SDLK_9, '9'},
        {SDLK_LEFT, 0x25},
        {SDLK_RETURN, 0x0D},
        {SDLK_F13, -1},
        {SDLK_LCTRL, -1},
        {SDLK_UNKNOWN, -1},
    };
    for (const auto& [key, code] : keys) EXPECT_EQ(virtualKeyOf(key), code) << SDL_GetKeyName(key);
}

// The reasons as SDL 2 gives them: no visual for the request asked of an X
// server with GLX, and an X server without GLX.
TEST(WindowFailures, OnlyANoMatchingVisualIsAPixelFormatFailure) {
    EXPECT_EQ(windowFailureOf("Couldn't find matching GLX visual"), Message::PixelFormatNotFound);
    for (const char* other : {"GLX is not supported", "Couldn't find matching GLX visual for the display", ""})
        EXPECT_EQ(windowFailureOf(other), Message::WindowCreationFailed) << other;
}
