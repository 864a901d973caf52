// The recording backend: a window that keeps its state in plain fields, logs
// what the viewer asked of it and answers message boxes from a script, so
// TGLForm's rules run in unit tests without a display.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform.h"

namespace zenivo::platform {

// Thrown by Terminate: the exit status the program would have ended with.
struct Terminated {
    int ExitCode;
};

struct RecordedBox {
    std::string Text;
    std::string Caption;
    BoxStyle Style;
};

// A device context with no surface: the form's rules never draw through it.
class RecordingDeviceContext final : public glb::GLDeviceContext {
public:
    Display* XDisplay() const override { return nullptr; }
    int XScreen() const override { return 0; }
    GLXDrawable Drawable() const override { return 0; }
    glb::DeviceContextKind GetObjectType() const override { return glb::DeviceContextKind::Invalid; }
    int GetPixelFormat() const override { return 0; }
    bool SetPixelFormat(int) override { return false; }
};

class RecordingWindow final : public Window {
public:
    RecordingDeviceContext DeviceContext;
    bool Released = false;
    Bounds Outer{0, 0, 640, 480};
    Extent Decoration{0, 0}; // outer minus client size
    Extent Screen{1280, 1024};
    int Scale = 1; // device pixels a logical one
    Point Pointer{0, 0};
    std::vector<std::string> Captions;
    platform::Pointer PointerShape = platform::Pointer::Normal;
    bool CaptionStyle = true;
    bool FullScreenState = false;
    bool Shown = false;
    bool Closed = false;
    int FrontCount = 0;
    int RepaintCount = 0;
    int SwapCount = 0;
    std::vector<int> Pauses;
    std::vector<RecordedBox> Boxes;
    std::deque<Answer> Answers;      // answers in order; Ok when empty
    std::function<void()> DuringBox; // runs inside every message box
    std::vector<Menu> MenusShown;    // copies of the menus as shown
    // Picks the item to choose in a shown menu; nothing chosen by default.
    std::function<const MenuItem*(const Menu&)> ChooseFromMenu;

    const std::string& Caption() const { return Captions.back(); }

    Answer MessageBox(const std::string& text, const std::string& caption, BoxStyle style) override {
        Boxes.push_back({text, caption, style});
        if (DuringBox) DuringBox();
        if (Answers.empty()) return Answer::Ok;
        Answer answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    Bounds GetBounds() const override { return Outer; }
    void SetBounds(const Bounds& bounds) override { Outer = bounds; }
    Extent ClientSize() const override { return {Outer.Width - Decoration.Width, Outer.Height - Decoration.Height}; }
    Extent DrawingSize() const override {
        Extent client = ClientSize();
        return {client.Width * Scale, client.Height * Scale};
    }
    Extent ScreenSize() const override { return Screen; }
    Point PointerPosition() const override { return Pointer; }
    void SetCaption(const std::string& caption) override { Captions.push_back(caption); }
    void SetPointer(platform::Pointer pointer) override { PointerShape = pointer; }
    void SetCaptionStyle(bool visible) override { CaptionStyle = visible; }
    void SetFullScreenState(bool on) override { FullScreenState = on; }
    void BringToFront() override { ++FrontCount; }
    void Show() override { Shown = true; }
    void RepaintNow() override { ++RepaintCount; }
    void Pause(int milliseconds) override { Pauses.push_back(milliseconds); }
    const MenuItem* ShowPopupMenu(const Menu& menu) override {
        MenusShown.push_back(menu);
        return ChooseFromMenu ? ChooseFromMenu(menu) : nullptr;
    }
    glb::GLDeviceContext& GetDC() override { return DeviceContext; }
    void ReleaseDC() override { Released = true; }
    void SwapBuffers() override { ++SwapCount; }
    void Close() override { Closed = true; }
    [[noreturn]] void Terminate(int exitCode) override { throw Terminated{exitCode}; }
};

} // namespace zenivo::platform
