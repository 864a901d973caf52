#include "framework.h"

#include <algorithm>
#include <utility>

std::optional<DisplayMode> exactMode(const std::vector<DisplayMode>& modes, int width, int height, int bits) {
    auto it = std::find_if(modes.begin(), modes.end(), [&](const DisplayMode& m) {
        return m.width == width && m.height == height && m.bits == bits;
    });
    if (it == modes.end()) return std::nullopt;
    return *it;
}

Answer Framework::report(Message message, bool ownedByWindow) {
    return platform.showMessage(messageBox(message), ownedByWindow ? windowHandle : nullptr);
}

int Framework::run() {
    if (report(Message::StartFullscreen) == Answer::No) isFullscreen = false;
    if (!openSceneWindow(windowTitle, windowWidth, windowHeight, colorBits, isFullscreen)) return failureStatus();

    int quitCode = 0;
    bool done = false;
    while (!done) {
        Event event;
        if (platform.pollEvent(event)) {
            if (event.kind == EventKind::Quit) {
                quitCode = event.a;
                done = true;
            } else {
                sceneWindowProc(event);
            }
            continue;
        }
        // Nothing pending: draw (unless minimised) and swap at once. The loop never
        // waits, so it draws as fast as the swap lets it.
        if ((isActive && !scene.draw()) || keyDown[vk::escape])
            done = true;
        else
            platform.swapBuffers(windowHandle);
        if (std::exchange(keyPressed[vk::f1], false)) {
            closeSceneWindow();
            if (!openSceneWindow(windowTitle, windowWidth, windowHeight, colorBits, !isFullscreen))
                return failureStatus();
        }
    }
    closeSceneWindow();
    return quitCode;
}

bool Framework::openSceneWindow(const char* title, int width, int height, int bits, bool fullscreen) {
    isFullscreen = fullscreen;
    if (!platform.registerClass()) {
        report(Message::RegisterClassFailed);
        return false;
    }

    std::optional<DisplayMode> mode;
    if (isFullscreen) {
        mode = exactMode(platform.displayModes(), width, height, bits);
        if (!mode) {
            if (!windowedInstead()) return false;
            isFullscreen = false;
        }
    }
    if (isFullscreen) platform.showCursor(false);

    if (!pixelFormat) pixelFormat = PixelFormat{bits, 16, true};
    const NewWindow made = platform.createWindow(
        {title, width, height, isFullscreen, mode.value_or(DisplayMode{width, height, bits, -1}), *pixelFormat});
    windowHandle = made.handle;
    if (windowHandle == nullptr) return fail(made.failure);
    renderContext = platform.createContext(windowHandle);
    if (renderContext == nullptr) return fail(Message::ContextCreationFailed);
    if (!platform.makeCurrent(windowHandle, renderContext)) return fail(Message::ContextActivationFailed);

    if (!platform.showWindow(windowHandle)) {
        // The display did not take the mode after all: as refused, once the
        // full-screen window is gone.
        closeSceneWindow();
        return windowedInstead() && openSceneWindow(title, width, height, bits, false);
    }
    scene.resize(width, height);
    if (!scene.init()) return fail(Message::InitializationFailed);
    return true;
}

// The display refused the full-screen mode: asks, and true to go on windowed.
bool Framework::windowedInstead() {
    const Answer answer = report(Message::ModeRefused);
    if (answer == Answer::Yes) return true;
    report(Message::WillClose);
    declined = answer == Answer::No; // not a box that could not be shown
    return false;
}

// Answering No to windowed mode is the user's own end; any other failure is one.
int Framework::failureStatus() const { return declined ? 0 : 1; }

bool Framework::fail(Message message) {
    closeSceneWindow();
    report(message);
    return false;
}

// Every handle is cleared once its release has been tried, and the teardown
// goes on after each report.
void Framework::closeSceneWindow() {
    if (isFullscreen) {
        platform.restoreDisplayMode(windowHandle);
        platform.showCursor(true);
    }
    if (renderContext != nullptr) {
        if (!platform.makeCurrent(windowHandle, nullptr)) report(Message::ReleaseCurrentFailed);
        if (!platform.deleteContext(renderContext)) report(Message::ReleaseContextFailed);
        renderContext = nullptr;
    }
    if (windowHandle != nullptr) {
        if (!platform.destroyWindow(windowHandle)) report(Message::ReleaseWindowFailed);
        windowHandle = nullptr;
    }
    if (!platform.unregisterClass()) report(Message::UnregisterClassFailed);
}

void Framework::setKey(int key, bool down) {
    if (key < 0 || key >= static_cast<int>(keyDown.size())) return;
    keyDown[key] = down;
    if (down) keyPressed[key] = true;
}

void Framework::sceneWindowProc(const Event& event) {
    using Handler = void (*)(Framework&, const Event&);
    static constexpr std::pair<EventKind, Handler> handlers[] = {
        {EventKind::Activate, [](Framework& f, const Event& e) { f.isActive = e.a == 0; }},
        // Only the window in front keeps the screen saver and monitor power-down off.
        {EventKind::Foreground, [](Framework& f, const Event& e) { f.platform.holdOffScreenSaver(e.a != 0); }},
        {EventKind::Close, [](Framework& f, const Event&) { f.platform.postQuit(0); }},
        {EventKind::KeyDown,
         [](Framework& f, const Event& e) {
             f.setKey(e.a, true);
             if (e.a == vk::escape) f.platform.postQuit(0);
         }},
        {EventKind::KeyUp, [](Framework& f, const Event& e) { f.setKey(e.a, false); }},
        {EventKind::Size, [](Framework& f, const Event& e) { f.scene.resize(e.a, e.b); }},
    };
    for (const auto& [kind, handle] : handlers)
        if (kind == event.kind) handle(*this, event);
}
