// The framework's platform on SDL 2.
#pragma once

#include <SDL.h>

#include "window_platform.h"

// The virtual-key code of an SDL key, -1 for keys without one.
int virtualKeyOf(SDL_Keycode key);
// Whether SDL's video subsystem starts, that is whether there is a display;
// it is stopped again, so the framework's windows start it as before.
bool openVideo();
// The report for SDL's reason (SDL_GetError) not to make a window.
Message windowFailureOf(const char* reason);

class SdlPlatform final : public Platform {
public:
    SdlPlatform();
    ~SdlPlatform() override;

    Answer showMessage(const MessageBox& box, WindowHandle owner) override;
    bool registerClass() override;
    bool unregisterClass() override;
    std::vector<DisplayMode> displayModes() override;
    void restoreDisplayMode(WindowHandle window) override;
    void showCursor(bool shown) override;
    NewWindow createWindow(const WindowRequest& request) override;
    bool showWindow(WindowHandle window) override;
    bool destroyWindow(WindowHandle window) override;
    ContextHandle createContext(WindowHandle window) override;
    bool makeCurrent(WindowHandle window, ContextHandle context) override;
    bool deleteContext(ContextHandle context) override;
    void swapBuffers(WindowHandle window) override;
    bool pollEvent(Event& event) override;
    void postQuit(int code) override;
    void holdOffScreenSaver(bool held) override;

private:
    int quitCode = 0;
    DisplayMode fullscreenMode{}; // of the window last made, when it is full screen
};
