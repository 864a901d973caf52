// The window framework: start-up question, the window with its GL context
// (windowed or full screen), its teardown, the message handling and the
// polling loop with the F1 toggle.
//
// The names are those of the program's Win32 version (docs/architecture.md
// has the glossary); on SDL they mean:
//   registerClass / unregisterClass  start / stop SDL's video subsystem
//   openSceneWindow                  SDL window + GL context (pixel format = SDL GL attributes)
//   sceneWindowProc                  the window procedure: acts on one decoded SDL event
//   vk::                             Windows virtual-key codes; platform_sdl.cpp maps SDL keys to them
//   EventKind::Activate, a = 1       the window was minimised (0: restored)
//   windowHandle, renderContext      the SDL_Window and the SDL_GLContext
//   Message values never shown       kept so the set of boxes stays whole (messages.cpp)
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform.h"

// Virtual-key codes of the keys in use.
namespace vk {
constexpr int escape = 0x1B;
constexpr int f1 = 0x70;
} // namespace vk

// What the framework calls of the scene, each with the context current.
struct Scene {
    bool (*init)();
    bool (*draw)();
    void (*resize)(int width, int height);
};

inline constexpr const char* windowTitle = "QUORVIN TUTORIALS";
inline constexpr int windowWidth = 640;
inline constexpr int windowHeight = 480;
inline constexpr int colorBits = 16;

// The mode that is exactly width x height at bits per pixel, if the display has it.
std::optional<DisplayMode> exactMode(const std::vector<DisplayMode>& modes, int width, int height, int bits);

class Framework {
public:
    Framework(Platform& platform, const Scene& scene) : platform(platform), scene(scene) {}

    // The program: returns its exit status: the quit code, 0 when the user
    // declined windowed mode, 1 when a window could not be made.
    int run();

    bool openSceneWindow(const char* title, int width, int height, int bits, bool fullscreen);
    void closeSceneWindow();
    void sceneWindowProc(const Event& event);
    // A box of its own, or owned by the window.
    Answer report(Message message, bool ownedByWindow = false);

    std::array<bool, 256> keyDown{};
    // Set by every key-down and cleared once the loop has acted on it, so a
    // press whose key-up comes in the same burst of events is not lost.
    std::array<bool, 256> keyPressed{};
    bool isActive = true;
    bool isFullscreen = true;
    Platform::WindowHandle windowHandle = nullptr;
    Platform::ContextHandle renderContext = nullptr;
    std::optional<PixelFormat> pixelFormat; // filled at the first creation

private:
    bool fail(Message message);
    bool windowedInstead();
    int failureStatus() const;
    void setKey(int key, bool down);

    Platform& platform;
    Scene scene;
    bool declined = false; // the user answered the refused-mode question with No
};
