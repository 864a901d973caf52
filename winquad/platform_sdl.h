// The framework's platform on SDL 2.
#pragma once

#include <SDL.h>

#include "platform.h"

// The virtual-key code of an SDL key, -1 for keys without one.
int virtualKeyOf(SDL_Keycode key);
// The SDL message-box flag of an icon kind.
Uint32 iconFlag(Icon icon);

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
    WindowHandle createWindow(const WindowRequest& request) override;
    void showWindow(WindowHandle window) override;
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
};
