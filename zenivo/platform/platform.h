// What the viewer's main window needs of the windowing system: bounds and
// caption, the pointer, message boxes, the pop-up menu, the display size and
// the end of the process. The wx backend (wx_application.cpp) implements it on
// wxWidgets; the recording backend (recording_window.h) keeps plain state so
// the window's rules run in unit tests without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gl_device_context.h"
#include "values.h"

namespace zenivo::platform {

enum class Pointer { Normal, Hidden, Busy };
// Error: error icon, OK (MB_ICONERROR). OkCancel: OK and Cancel (MB_OKCANCEL).
// Plain: OK only, no icon (MB_OK).
enum class BoxStyle { Error, OkCancel, Plain };
enum class Answer { Ok, Cancel };

enum class MouseButton { Left, Middle, Right };

struct MouseState {
    bool Left = false;
    bool Middle = false;
};

class MessageBoxes {
public:
    virtual Answer MessageBox(const std::string& text, const std::string& caption, BoxStyle style) = 0;

protected:
    ~MessageBoxes() = default;
};

// One item of a pop-up menu; a separator has an empty caption. Choosing an
// item runs its Click.
struct MenuItem {
    std::string Name;
    std::string Caption;
    std::string ShortcutText;
    bool Checked = false;
    std::function<void()> Click;
    bool IsSubmenu = false;
    std::vector<MenuItem> Items; // of a submenu
    bool IsSeparator() const { return Caption.empty() && !IsSubmenu; }
};

struct Menu {
    std::vector<MenuItem> Items;
};

class Window : public MessageBoxes {
public:
    // Outer bounds, decorations included, in screen pixels.
    virtual Bounds GetBounds() const = 0;
    virtual void SetBounds(const Bounds& bounds) = 0;
    virtual Extent ClientSize() const = 0;
    // The GL drawing surface's size in device pixels: the client size times
    // the screen's scale (2 on a doubled HiDPI screen). Everything else here
    // is in the logical pixels the user sees.
    virtual Extent DrawingSize() const = 0;
    // The size of the display that holds the window.
    virtual Extent ScreenSize() const = 0;
    // The pointer's position on the screen.
    virtual Point PointerPosition() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // The application-wide pointer; Normal leaves the window's cross-hair.
    virtual void SetPointer(Pointer pointer) = 0;
    virtual void SetCaptionStyle(bool visible) = 0;
    // Maximised without caption when on; the normal window otherwise.
    virtual void SetFullScreenState(bool on) = 0;
    virtual void BringToFront() = 0;
    virtual void Show() = 0;
    virtual void RepaintNow() = 0;
    virtual void Pause(int milliseconds) = 0;
    // Shows the menu at the pointer and returns the item chosen, if any.
    virtual const MenuItem* ShowPopupMenu(const Menu& menu) = 0;
    // The device context of the window's GL drawing surface (GetDC); it
    // lives as long as the window.
    virtual glb::GLDeviceContext& GetDC() = 0;
    virtual void ReleaseDC() = 0;
    virtual void SwapBuffers() = 0;
    virtual void Close() = 0;
    // Ends the process at once with that status.
    [[noreturn]] virtual void Terminate(int exitCode) = 0;

protected:
    ~Window() = default;
};

// The main window's events, as the backend delivers them; TGLForm takes them
// under the names of its handlers. Keys are Windows virtual-key numbers.
class FormEvents {
public:
    virtual ~FormEvents() = default;
    virtual void FormCreate() = 0;
    virtual void FormDestroy() = 0;
    virtual void FormResize() = 0;
    virtual void FormPaint() = 0;
    virtual void ApplicationEvents1Idle() = 0;
    virtual void FormMouseDown(MouseButton button) = 0;
    virtual void FormMouseMove(MouseState buttons, int x, int y) = 0;
    virtual void FormMouseUp(MouseButton button) = 0;
    virtual void FormMouseWheel(int wheelDelta) = 0;
    virtual void FormDblClick() = 0;
    // The right button was released: the pop-up menu opens.
    virtual void OpenPopupMenu() = 0;
    // True when the key is a shortcut (or otherwise taken) and goes no further.
    virtual bool FormShortcut(uint16_t key, bool bare, bool ctrl) = 0;
    virtual void FormKeyDown(uint16_t key) = 0;
    // A typed character (Unicode).
    virtual void FormKeyPress(uint32_t character) = 0;
    virtual void FormKeyUp(uint16_t key) = 0;
    virtual void RepeatKeyTimer1Timer() = 0;
    // The window manager's frame became known: the outer size now counts it.
    virtual void FormFrameKnown() = 0;
};

} // namespace zenivo::platform
