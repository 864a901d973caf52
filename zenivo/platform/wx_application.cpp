#include "wx_application.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>

#include <wx/display.h>
#include <wx/glcanvas.h>
#include <wx/msgdlg.h>
#include <wx/wx.h>

#include "gl_binding_glx.h"
#include "wx_keys.h"

namespace zenivo::platform {

namespace {

wxString Text(const std::string& utf8)
{
    // The texts carry CR LF line ends; GTK shows a CR as a glyph.
    wxString text = wxString::FromUTF8(utf8);
    text.Replace("\r\n", "\n");
    return text;
}

void ReportException(const char* what)
{
    wxMessageBox(wxString::FromUTF8(what), wxTheApp ? wxTheApp->GetAppDisplayName() : "Zenivo",
                 wxOK | wxICON_ERROR);
}

// Runs an event handler; what it throws is reported and the program goes on.
template <typename Handler>
void Guarded(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ReportException(error.what());
    }
}

// The frame's GL drawing surface: a wxGLCanvas created when the pixel
// format is set, pinned to that GLX config and filling the client area.
class WxDeviceContext final : public glb::GLDeviceContext {
public:
    WxDeviceContext(wxFrame& frame, std::function<void(wxGLCanvas&)> onSurface)
        : frame_(frame), onSurface_(std::move(onSurface))
    {
    }

    Display* XDisplay() const override { return wxGetX11Display(); }
    int XScreen() const override { return DefaultScreen(XDisplay()); }
    GLXDrawable Drawable() const override { return canvas_ ? canvas_->GetXWindow() : 0; }
    glb::DeviceContextKind GetObjectType() const override { return glb::DeviceContextKind::Window; }
    int GetPixelFormat() const override { return pixelFormat_; }

    bool SetPixelFormat(int fbConfigId) override
    {
        if (canvas_)
            return fbConfigId == pixelFormat_;
        wxGLAttributes attributes;
        attributes.AddAttribute(GLX_FBCONFIG_ID);
        attributes.AddAttribute(fbConfigId);
        attributes.EndList();
        auto* canvas = new wxGLCanvas(&frame_, attributes, wxID_ANY, wxDefaultPosition,
                                      frame_.GetClientSize(), wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE);
        if (!canvas->GetGLXFBConfig()) {
            canvas->Destroy();
            return false;
        }
        RealizeEarly(*canvas);
        canvas_ = canvas;
        pixelFormat_ = fbConfigId;
        onSurface_(*canvas);
        return true;
    }

    wxGLCanvas* Canvas() const { return canvas_; }

private:
    // Contexts are made current before the frame is first shown, so the
    // canvas's X window must exist by then; GTK creates it on realisation.
    static void RealizeEarly(wxGLCanvas& canvas)
    {
        using Realize = void (*)(void*);
        if (auto realize = reinterpret_cast<Realize>(dlsym(RTLD_DEFAULT, "gtk_widget_realize")))
            realize(canvas.GetHandle());
    }

    wxFrame& frame_;
    std::function<void(wxGLCanvas&)> onSurface_;
    wxGLCanvas* canvas_ = nullptr;
    int pixelFormat_ = 0;
};

class MainFrame final : public wxFrame, public Window {
public:
    MainFrame(const char* caption, const FormFactory& makeForm)
        : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(caption), wxDefaultPosition, wxSize(640, 480)),
          dc_(*this, [this](wxGLCanvas& canvas) { BindSurface(canvas); }), timer_(this)
    {
        SetMinSize(wxSize(MinimumWindowSize.Width, MinimumWindowSize.Height));
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        SetCursor(wxCursor(wxCURSOR_CROSS));
        form_ = makeForm(*this);
        Bind(wxEVT_CHAR_HOOK, &MainFrame::OnCharHook, this);
        Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
        Bind(wxEVT_IDLE, [this](wxIdleEvent&) { form_->Idle(); });
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (started_)
                Guarded([&] { form_->Timer(); });
        });
        timer_.Start(30);
    }

    void Start()
    {
        Guarded([&] { form_->Create(); });
        started_ = true;
    }

    // -- Window ---------------------------------------------------------
    Answer MessageBox(const std::string& text, const std::string& caption, BoxStyle style) override
    {
        static const std::map<BoxStyle, long> styles = {
            {BoxStyle::Error, wxOK | wxICON_ERROR},
            {BoxStyle::OkCancel, wxOK | wxCANCEL},
            {BoxStyle::Plain, wxOK}};
        wxMessageDialog box(IsShown() ? this : nullptr, Text(text), Text(caption), styles.at(style));
        return box.ShowModal() == wxID_CANCEL ? Answer::Cancel : Answer::Ok;
    }
    Bounds GetBounds() const override
    {
        wxRect r = GetRect();
        return {r.x, r.y, r.width, r.height};
    }
    void SetBounds(const Bounds& b) override { SetSize(b.Left, b.Top, b.Width, b.Height); }
    Extent ClientSize() const override
    {
        wxSize size = GetClientSize();
        return {size.x, size.y};
    }
    Extent ScreenSize() const override
    {
        int index = wxDisplay::GetFromWindow(this);
        wxRect screen = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetGeometry();
        return {screen.width, screen.height};
    }
    Point PointerPosition() const override
    {
        wxPoint p = wxGetMousePosition();
        return {p.x, p.y};
    }
    void SetCaption(const std::string& caption) override { SetTitle(wxString::FromUTF8(caption)); }
    void SetPointer(Pointer pointer) override
    {
        if (busy_ && pointer != Pointer::Busy) {
            wxEndBusyCursor();
            busy_ = false;
        }
        switch (pointer) {
        case Pointer::Busy:
            if (!busy_)
                wxBeginBusyCursor();
            busy_ = true;
            break;
        case Pointer::Hidden: wxSetCursor(wxCursor(wxCURSOR_BLANK)); break;
        case Pointer::Normal: wxSetCursor(wxNullCursor); break;
        }
    }
    void SetCaptionStyle(bool visible) override
    {
        long style = GetWindowStyleFlag();
        SetWindowStyleFlag(visible ? (style | wxCAPTION) : (style & ~wxCAPTION));
    }
    void SetFullScreenState(bool on) override { ShowFullScreen(on); }
    void BringToFront() override { Raise(); }
    void Show() override { wxFrame::Show(true); }
    void RepaintNow() override
    {
        Refresh();
        Update();
    }
    void Pause(int milliseconds) override { wxMilliSleep(static_cast<unsigned long>(milliseconds)); }
    const MenuItem* ShowPopupMenu(const Menu& menu) override
    {
        std::vector<const MenuItem*> items;
        wxMenu popup;
        FillMenu(popup, menu.Items, items);
        int id = GetPopupMenuSelectionFromUser(popup);
        size_t index = static_cast<size_t>(id - wxID_HIGHEST - 1);
        return id != wxID_NONE && index < items.size() ? items[index] : nullptr;
    }
    glb::GLDeviceContext& GetDC() override { return dc_; }
    void ReleaseDC() override {}
    void SwapBuffers() override
    {
        if (glb::glXSwapBuffers && dc_.Drawable())
            glb::glXSwapBuffers(dc_.XDisplay(), dc_.Drawable());
    }
    void Close() override { wxFrame::Close(); }
    [[noreturn]] void Terminate(int exitCode) override
    {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }

private:
    static wxString MenuLabel(const MenuItem& item)
    {
        wxString label = wxString::FromUTF8(item.Caption);
        label.Replace("&", "&&");
        if (!item.ShortcutText.empty())
            label += "\t" + wxString::FromUTF8(item.ShortcutText);
        return label;
    }

    static void FillMenu(wxMenu& menu, const std::vector<MenuItem>& from,
                         std::vector<const MenuItem*>& items)
    {
        for (const MenuItem& item : from) {
            if (item.IsSubmenu) {
                auto* sub = new wxMenu;
                FillMenu(*sub, item.Items, items);
                menu.AppendSubMenu(sub, MenuLabel(item));
            } else if (item.IsSeparator()) {
                menu.AppendSeparator();
            } else {
                items.push_back(&item);
                int id = wxID_HIGHEST + static_cast<int>(items.size());
                if (item.Checked)
                    menu.AppendCheckItem(id, MenuLabel(item))->Check(true);
                else
                    menu.Append(id, MenuLabel(item));
            }
        }
    }

    void BindSurface(wxGLCanvas& canvas)
    {
        canvas.SetBackgroundStyle(wxBG_STYLE_PAINT);
        canvas.SetCursor(wxCursor(wxCURSOR_CROSS));
        canvas.Bind(wxEVT_PAINT, [this, &canvas](wxPaintEvent&) {
            wxPaintDC paint(&canvas);
            if (started_)
                Guarded([&] { form_->Paint(); });
        });
        canvas.Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            if (started_)
                Guarded([&] { form_->Resize(); });
        });
        auto button = [this](MouseButton b, bool down) {
            return [this, b, down](wxMouseEvent& e) {
                e.Skip();
                Guarded([&] {
                    if (down) {
                        form_->MouseDown(b);
                        return;
                    }
                    form_->MouseUp(b);
                    if (b == MouseButton::Right)
                        form_->ContextMenu();
                });
            };
        };
        canvas.Bind(wxEVT_LEFT_DOWN, button(MouseButton::Left, true));
        canvas.Bind(wxEVT_MIDDLE_DOWN, button(MouseButton::Middle, true));
        canvas.Bind(wxEVT_RIGHT_DOWN, button(MouseButton::Right, true));
        canvas.Bind(wxEVT_LEFT_UP, button(MouseButton::Left, false));
        canvas.Bind(wxEVT_MIDDLE_UP, button(MouseButton::Middle, false));
        canvas.Bind(wxEVT_RIGHT_UP, button(MouseButton::Right, false));
        canvas.Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            Guarded([&] { form_->MouseMove({e.LeftIsDown(), e.MiddleIsDown()}, e.GetX(), e.GetY()); });
        });
        canvas.Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
            e.Skip();
            if (e.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL)
                Guarded([&] { form_->MouseWheel(e.GetWheelRotation()); });
        });
        canvas.Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { Guarded([&] { form_->DoubleClick(); }); });
        canvas.Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            e.Skip();
            if (uint16_t vk = VirtualKeyOf(e.GetKeyCode(), e.GetRawKeyCode()))
                Guarded([&] { form_->KeyDown(vk); });
        });
        canvas.Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
            if (uint16_t vk = VirtualKeyOf(e.GetKeyCode(), e.GetRawKeyCode()))
                Guarded([&] { form_->KeyUp(vk); });
        });
        canvas.Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
            wxChar character = e.GetUnicodeKey();
            if (character != WXK_NONE)
                Guarded([&] { form_->Character(static_cast<uint32_t>(character)); });
        });
        canvas.SetFocus();
    }

    void OnCharHook(wxKeyEvent& e)
    {
        uint16_t vk = VirtualKeyOf(e.GetKeyCode(), e.GetRawKeyCode());
        bool consumed = false;
        if (vk != 0 && started_)
            Guarded([&] {
                consumed = form_->ShortcutKey(vk, e.GetModifiers() == wxMOD_NONE, e.RawControlDown());
            });
        if (!consumed)
            e.Skip();
    }

    void OnClose(wxCloseEvent&)
    {
        timer_.Stop();
        if (started_)
            Guarded([&] { form_->Destroy(); });
        started_ = false;
        wxFrame::Destroy();
    }

    WxDeviceContext dc_;
    wxTimer timer_;
    std::unique_ptr<FormEvents> form_;
    bool started_ = false;
    bool busy_ = false;
};

class ZenivoApp final : public wxApp {
public:
    ZenivoApp(const char* title, const char* caption, FormFactory makeForm)
        : title_(title), caption_(caption), makeForm_(std::move(makeForm))
    {
    }

    bool OnInit() override
    {
        SetAppName(title_);
        SetAppDisplayName(title_);
        auto* frame = new MainFrame(caption_, makeForm_);
        SetTopWindow(frame);
        frame->Start();
        return true;
    }

    bool OnExceptionInMainLoop() override
    {
        try {
            throw;
        } catch (const std::exception& error) {
            ReportException(error.what());
        } catch (...) {
            ReportException("unknown error");
        }
        return true;
    }

private:
    const char* title_;
    const char* caption_;
    FormFactory makeForm_;
};

} // namespace

int RunWxApplication(int argc, char** argv, const char* title, const char* caption,
                     FormFactory makeForm)
{
    wxApp::SetInstance(new ZenivoApp(title, caption, std::move(makeForm)));
    return wxEntry(argc, argv);
}

} // namespace zenivo::platform
