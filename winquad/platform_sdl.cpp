#include "platform_sdl.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

SDL_Window* sdlWindow(Platform::WindowHandle window) { return static_cast<SDL_Window*>(window); }

// Return presses the first button, Escape the last.
const SDL_MessageBoxButtonData okButton[] = {
    {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, int(Answer::Ok), "OK"},
};
const SDL_MessageBoxButtonData yesNoButtons[] = {
    {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, int(Answer::Yes), "Yes"},
    {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, int(Answer::No), "No"},
};

struct KeyCode {
    SDL_Keycode key;
    int code;
};
constexpr KeyCode namedKeys[] = {
    {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},      {SDLK_RETURN, 0x0D}, {SDLK_ESCAPE, 0x1B}, {SDLK_SPACE, 0x20},
    {SDLK_PAGEUP, 0x21},    {SDLK_PAGEDOWN, 0x22}, {SDLK_END, 0x23},    {SDLK_HOME, 0x24},   {SDLK_LEFT, 0x25},
    {SDLK_UP, 0x26},        {SDLK_RIGHT, 0x27},    {SDLK_DOWN, 0x28},   {SDLK_INSERT, 0x2D}, {SDLK_DELETE, 0x2E},
};

struct WindowEvent {
    Uint8 sdl;
    EventKind kind;
    int a;
};
constexpr WindowEvent windowEvents[] = {
    {SDL_WINDOWEVENT_CLOSE, EventKind::Close, 0},           {SDL_WINDOWEVENT_MINIMIZED, EventKind::Activate, 1},
    {SDL_WINDOWEVENT_RESTORED, EventKind::Activate, 0},     {SDL_WINDOWEVENT_FOCUS_GAINED, EventKind::Foreground, 1},
    {SDL_WINDOWEVENT_FOCUS_LOST, EventKind::Foreground, 0},
};

// SDL has no question icon; information is the nearest.
Uint32 iconFlag(Icon icon) {
    constexpr std::pair<Icon, Uint32> flags[] = {
        {Icon::None, 0},
        {Icon::Question, SDL_MESSAGEBOX_INFORMATION},
        {Icon::Exclamation, SDL_MESSAGEBOX_WARNING},
        {Icon::Stop, SDL_MESSAGEBOX_ERROR},
        {Icon::Information, SDL_MESSAGEBOX_INFORMATION},
    };
    for (const auto& [kind, flag] : flags)
        if (kind == icon) return flag;
    return 0;
}

// SDL finds the window's visual and sets it while it makes the window, so the
// only failure of those steps it tells apart is a request no visual meets.
struct WindowFailure {
    const char* reason;
    Message message;
};
constexpr WindowFailure windowFailures[] = {
    {"Couldn't find matching GLX visual", Message::PixelFormatNotFound},
};

} // namespace

// Without a display SDL falls back to its window-less drivers, on which the
// questions and the window fail one after another; they count only when asked
// for by name (SDL_VIDEODRIVER). With no Wayland compositor named, X is the
// one display to try: SDL would try it first anyway, and a Wayland attempt
// without one prints its own complaint.
bool openVideo() {
    const bool chosen = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
    if (!chosen && SDL_getenv("WAYLAND_DISPLAY") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool windowless = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return chosen || !windowless;
}

Message windowFailureOf(const char* reason) {
    for (const WindowFailure& f : windowFailures)
        if (std::strcmp(reason, f.reason) == 0) return f.message;
    return Message::WindowCreationFailed;
}

int virtualKeyOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
    for (const KeyCode& k : namedKeys)
        if (k.key == key) return k.code;
    return -1;
}

SdlPlatform::SdlPlatform() {
    // The framework holds the screen saver off itself, only while in front,
    // and posts its own quit message when the window is closed.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
}

SdlPlatform::~SdlPlatform() { SDL_Quit(); }

Answer SdlPlatform::showMessage(const MessageBox& box, WindowHandle owner) {
    const bool yesNo = box.buttons == Buttons::YesNo;
    const SDL_MessageBoxData data{
        iconFlag(box.icon) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
        sdlWindow(owner),
        box.caption,
        box.text,
        yesNo ? 2 : 1,
        yesNo ? yesNoButtons : okButton,
        nullptr,
    };
    // A failure's box text goes to standard error too, with SDL's reason.
    if (box.icon == Icon::Exclamation && box.buttons == Buttons::Ok) {
        const char* reason = SDL_GetError();
        std::fprintf(stderr, "winquad: %s%s%s%s\n", box.text, *reason ? " (" : "", reason, *reason ? ")" : "");
    }
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        // No way to show it (no display, say): the text still reaches the user.
        std::fprintf(stderr, "%s: %s (%s)\n", box.caption, box.text, SDL_GetError());
        return Answer::None;
    }
    return pressed < 0 ? Answer::None : static_cast<Answer>(pressed);
}

// Each step that can fail starts without an old reason, so the one reported is its own.
// Registering the window class means here starting SDL's video subsystem, which
// every window needs; unregistering it stops the subsystem.
bool SdlPlatform::registerClass() {
    SDL_ClearError();
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool SdlPlatform::unregisterClass() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

std::vector<DisplayMode> SdlPlatform::displayModes() {
    std::vector<DisplayMode> modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0)
            modes.push_back({mode.w, mode.h, int(SDL_BITSPERPIXEL(mode.format)), i});
    }
    return modes;
}

void SdlPlatform::restoreDisplayMode(WindowHandle window) {
    if (window != nullptr) SDL_SetWindowFullscreen(sdlWindow(window), 0);
}

void SdlPlatform::showCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

// The pixel format is asked for here: SDL chooses the window's visual by it.
NewWindow SdlPlatform::createWindow(const WindowRequest& request) {
    SDL_ClearError();
    const PixelFormat& format = request.pixelFormat;
    const std::pair<SDL_GLattr, int> attributes[] = {
        {SDL_GL_RED_SIZE, 0},
        {SDL_GL_GREEN_SIZE, 0},
        {SDL_GL_BLUE_SIZE, 0},
        {SDL_GL_ALPHA_SIZE, 0},
        {SDL_GL_BUFFER_SIZE, format.colorBits},
        {SDL_GL_DEPTH_SIZE, format.depthBits},
        {SDL_GL_STENCIL_SIZE, 0},
        {SDL_GL_ACCUM_RED_SIZE, 0},
        {SDL_GL_ACCUM_GREEN_SIZE, 0},
        {SDL_GL_ACCUM_BLUE_SIZE, 0},
        {SDL_GL_ACCUM_ALPHA_SIZE, 0},
        {SDL_GL_DOUBLEBUFFER, format.doubleBuffer ? 1 : 0},
        {SDL_GL_CONTEXT_MAJOR_VERSION, 1},
        {SDL_GL_CONTEXT_MINOR_VERSION, 1},
        {SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY},
    };
    for (const auto& [attribute, value] : attributes)
        if (SDL_GL_SetAttribute(attribute, value) != 0) return {nullptr, Message::WindowCreationFailed};

    // Full screen takes the display for itself (its mode is set in showWindow); windowed may be resized.
    const Uint32 mode = request.fullscreen ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_RESIZABLE;
    fullscreenMode = request.mode;
    SDL_Window* window = SDL_CreateWindow(request.title, 0, 0, request.width, request.height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | mode);
    return {window, window == nullptr ? windowFailureOf(SDL_GetError()) : Message::WindowCreationFailed};
}

// SDL switches the display only when it shows a full-screen window, and
// showing returns nothing: the display's mode afterwards tells whether the
// switch was made.
bool SdlPlatform::showWindow(WindowHandle window) {
    SDL_Window* w = sdlWindow(window);
    const bool fullscreen = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_DisplayMode asked;
    if (fullscreen &&
        (SDL_GetDisplayMode(0, fullscreenMode.index, &asked) != 0 || SDL_SetWindowDisplayMode(w, &asked) != 0))
        return false;
    SDL_ShowWindow(w);
    SDL_RaiseWindow(w);
    if (!fullscreen) return true;
    SDL_DisplayMode shown;
    return SDL_GetCurrentDisplayMode(0, &shown) == 0 && shown.w == fullscreenMode.width &&
           shown.h == fullscreenMode.height && int(SDL_BITSPERPIXEL(shown.format)) == fullscreenMode.bits;
}

bool SdlPlatform::destroyWindow(WindowHandle window) {
    SDL_DestroyWindow(sdlWindow(window));
    return true;
}

// A legacy (compatibility) GL context, as the attributes of createWindow asked.
Platform::ContextHandle SdlPlatform::createContext(WindowHandle window) {
    SDL_ClearError();
    return SDL_GL_CreateContext(sdlWindow(window));
}

bool SdlPlatform::makeCurrent(WindowHandle window, ContextHandle context) {
    return SDL_GL_MakeCurrent(sdlWindow(window), context) == 0;
}

bool SdlPlatform::deleteContext(ContextHandle context) {
    SDL_GL_DeleteContext(context);
    return true;
}

// Shows the frame drawn in the back buffer.
void SdlPlatform::swapBuffers(WindowHandle window) { SDL_GL_SwapWindow(sdlWindow(window)); }

bool SdlPlatform::pollEvent(Event& event) {
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    event = Event{};
    switch (e.type) {
        case SDL_QUIT: event = {EventKind::Quit, quitCode}; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            event = {e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp, virtualKeyOf(e.key.keysym.sym)};
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                event = {EventKind::Size, e.window.data1, e.window.data2};
                break;
            }
            for (const WindowEvent& w : windowEvents)
                if (w.sdl == e.window.event) event = {w.kind, w.a};
            break;
    }
    return true;
}

void SdlPlatform::postQuit(int code) {
    quitCode = code;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

void SdlPlatform::holdOffScreenSaver(bool held) {
    if (held)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}
