#include "wx_application.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include <gtk/gtk.h>

#include <wx/artprov.h>
#include <wx/display.h>
#include <wx/glcanvas.h>
#include <wx/wx.h>

#include "gl_binding_glx.h"
#include "text_decoding.h"
#include "wx_keys.h"

namespace zenivo::platform {

namespace {

// Every text shown: captions, menu labels, box texts. They carry CR LF line
// ends, and GTK shows a CR as a glyph.
wxString Text(const std::string& bytes) {
    std::u32string decoded = DecodeText(bytes);
    wxString text(std::wstring(decoded.begin(), decoded.end()));
    text.Replace("\r\n", "\n");
    return text;
}

// The message box: GTK 3's own dialog draws no icon at all, so the box is
// drawn here: the error icon for errors, none otherwise, the text in one
// selectable label (it can be copied), OK or OK and Cancel.
class MessageDialog final : public wxDialog {
public:
    MessageDialog(wxWindow* parent, const wxString& text, const wxString& caption, BoxStyle style)
        : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE & ~wxCLOSE_BOX) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        if (style == BoxStyle::Error)
            row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_ERROR, wxART_MESSAGE_BOX)), 0,
                     wxRIGHT, 12);
        auto* label = new wxStaticText(this, wxID_ANY, wxString());
        label->SetLabelText(text); // as it is: an & is no mnemonic
        // The text can be selected and copied; nothing is selected when the
        // box opens.
        gtk_label_set_selectable(GTK_LABEL(label->GetHandle()), TRUE);
        row->Add(label, 1);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(row, 1, wxALL | wxEXPAND, 12);
        column->Add(CreateStdDialogButtonSizer(style == BoxStyle::OkCancel ? wxOK | wxCANCEL : wxOK), 0,
                    wxALL | wxEXPAND, 8);
        SetSizerAndFit(column);
        // OK is the default button and has the focus, as on the first
        // button of a message box; Esc answers Cancel where there is one.
        if (auto* ok = wxDynamicCast(FindWindow(wxID_OK), wxButton)) {
            ok->SetDefault();
            ok->SetFocus();
        }
        SetEscapeId(style == BoxStyle::OkCancel ? wxID_CANCEL : wxID_OK);
        CentreOnScreen();
    }
};

} // namespace

bool MessageBoxesUnavailable = false;

namespace {

// A box needs the toolkit's display. Where it cannot be made, its caption
// and text go to standard error and it counts as answered by its default
// button, OK: the program goes on (or ends) as it would after that answer.
Answer ShowMessageBox(wxWindow* parent, const wxString& text, const wxString& caption, BoxStyle style) {
    if (!MessageBoxesUnavailable && gdk_display_get_default()) {
        MessageDialog box(parent, text, caption, style);
        if (box.GetHandle()) return box.ShowModal() == wxID_CANCEL ? Answer::Cancel : Answer::Ok;
    }
    std::fprintf(stderr, "%s: %s\n", caption.utf8_str().data(), text.utf8_str().data());
    std::fflush(stderr);
    return Answer::Ok;
}

void ReportException(const char* what) {
    ShowMessageBox(nullptr, Text(what), wxTheApp ? wxTheApp->GetAppDisplayName() : "Zenivo", BoxStyle::Error);
}

// Runs an event handler; what it throws is reported and the program goes
// on. False when it threw.
template <typename Handler>
bool Guarded(Handler&& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        ReportException(error.what());
        return false;
    }
}

// The frame's GL drawing surface: a wxGLCanvas created when the pixel
// format is set, pinned to that GLX config and filling the client area.
class WxDeviceContext final : public glb::GLDeviceContext {
public:
    WxDeviceContext(wxFrame& frame, std::function<void(wxGLCanvas&)> onSurface)
        : frame_(frame), onSurface_(std::move(onSurface)) {}

    Display* XDisplay() const override { return wxGetX11Display(); }
    int XScreen() const override { return DefaultScreen(XDisplay()); }
    GLXDrawable Drawable() const override { return canvas_ ? canvas_->GetXWindow() : 0; }
    glb::DeviceContextKind GetObjectType() const override { return glb::DeviceContextKind::Window; }
    int GetPixelFormat() const override { return pixelFormat_; }

    bool SetPixelFormat(int fbConfigId) override {
        if (canvas_) return fbConfigId == pixelFormat_;
        wxGLAttributes attributes;
        attributes.AddAttribute(GLX_FBCONFIG_ID);
        attributes.AddAttribute(fbConfigId);
        attributes.EndList();
        auto* canvas = new wxGLCanvas(&frame_, attributes, wxID_ANY, wxDefaultPosition, frame_.GetClientSize(),
                                      wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE);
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
    static void RealizeEarly(wxGLCanvas& canvas) { gtk_widget_realize(canvas.GetHandle()); }

    wxFrame& frame_;
    std::function<void(wxGLCanvas&)> onSurface_;
    wxGLCanvas* canvas_ = nullptr;
    int pixelFormat_ = 0;
};

class MainFrame final : public wxFrame, public Window {
public:
    using wxFrame::Show; // beside Window's Show() below
    MainFrame(const char* caption, const FormFactory& makeForm)
        : wxFrame(nullptr, wxID_ANY, Text(caption), wxDefaultPosition,
                  wxSize(InitialWindowSize.Width, InitialWindowSize.Height)),
          dc_(*this, [this](wxGLCanvas& canvas) { BindSurface(canvas); }),
          timer_(this) {
        SetMinSize(wxSize(MinimumWindowSize.Width, MinimumWindowSize.Height));
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        SetCursor(wxCursor(wxCURSOR_CROSS));
        form_ = makeForm(*this);
        Bind(wxEVT_CHAR_HOOK, &MainFrame::OnCharHook, this);
        Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
        Bind(wxEVT_IDLE, [this](wxIdleEvent&) { Deliver([&] { form_->ApplicationEvents1Idle(); }); });
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Deliver([&] { form_->RepeatKeyTimer1Timer(); }); });
        // Bounds asked for count as applied once the window has them, so a
        // later move by the user is the window's own again. Every
        // configuration the window manager reports is looked at: the
        // toolkit sends no event for one that matches its own figures.
        g_signal_connect(m_widget, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer frame) {
                             static_cast<MainFrame*>(frame)->Moving();
                             return FALSE;
                         }),
                         this);
        // The outer size counts the frame only once the window manager has
        // told its extents, some time after the window is shown.
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            if (started_ && !frameKnown_ && GetSize() != GetClientSize()) {
                frameKnown_ = true;
                // After this event: within it the toolkit would undo a new size.
                CallAfter([this] { Deliver([&] { form_->FormFrameKnown(); }); });
            }
            // Leaving full screen, the toolkit brings the window back with its
            // saved outer size taken as a client size once the frame returns,
            // however late the window manager gets to it; the normal bounds
            // (moved by any command meanwhile) are put back then.
            if (Restoring() && !IsFullScreen() && GetSize() != GetClientSize() && reapplied_ < 3) {
                ++reapplied_;
                CallAfter([this] {
                    if (Restoring()) SetSize(normal_->Left, normal_->Top, normal_->Width, normal_->Height);
                });
            }
        });
        timer_.Start(RepeatKeyTimerInterval);
    }

    void Start() {
        Guarded([&] { form_->FormCreate(); });
        started_ = true;
        // Start-up may have stopped before it showed the window (no rendering
        // context); the main window is shown all the same, so it can be closed.
        if (!IsShown()) wxFrame::Show(true);
    }

    // -- Window ---------------------------------------------------------
    Answer MessageBox(const std::string& text, const std::string& caption, BoxStyle style) override {
        return ShowMessageBox(IsShown() ? this : nullptr, Text(text), Text(caption), style);
    }
    Bounds GetBounds() const override {
        if (Restoring()) return *normal_;
        if (Moving()) return *asked_;
        // Once framed, the X server's figures: the toolkit's can still be an
        // older configuration on its way to the bounds just applied (a move
        // without its resize), and a quick command would build on that.
        if (const std::optional<Bounds> server = ServerBounds(); server && GetSize() != GetClientSize()) return *server;
        return Rect();
    }
    void SetBounds(const Bounds& b) override {
        if (Restoring()) normal_ = b;
        asked_ = b;
        askedClock_.Start();
        SetSize(b.Left, b.Top, b.Width, b.Height);
    }
    Extent ClientSize() const override {
        wxSize size = GetClientSize();
        return {size.x, size.y};
    }
    Extent DrawingSize() const override {
        const wxWindow* surface = dc_.Canvas() ? static_cast<const wxWindow*>(dc_.Canvas()) : this;
        wxSize size = surface->GetClientSize();
        const int scale = gtk_widget_get_scale_factor(surface->GetHandle());
        return {size.x * scale, size.y * scale};
    }
    Extent ScreenSize() const override {
        int index = wxDisplay::GetFromWindow(this);
        wxRect screen = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetGeometry();
        return {screen.width, screen.height};
    }
    Point PointerPosition() const override {
        wxPoint p = wxGetMousePosition();
        return {p.x, p.y};
    }
    void SetCaption(const std::string& caption) override { SetTitle(Text(caption)); }
    void SetPointer(Pointer pointer) override {
        if (busy_ && pointer != Pointer::Busy) {
            wxEndBusyCursor();
            busy_ = false;
        }
        switch (pointer) {
            case Pointer::Busy:
                if (!busy_) wxBeginBusyCursor();
                busy_ = true;
                break;
            case Pointer::Hidden: wxSetCursor(wxCursor(wxCURSOR_BLANK)); break;
            case Pointer::Normal: wxSetCursor(wxNullCursor); break;
        }
    }
    void SetCaptionStyle(bool visible) override {
        long style = GetWindowStyleFlag();
        SetWindowStyleFlag(visible ? (style | wxCAPTION) : (style & ~wxCAPTION));
    }
    void SetFullScreenState(bool on) override {
        if (on && !IsFullScreen()) normal_ = GetBounds();
        asked_.reset();
        ShowFullScreen(on);
        restoring_ = !on && normal_;
        reapplied_ = 0;
        if (restoring_) restoreClock_.Start();
    }
    void BringToFront() override { Raise(); }
    void Show() override { wxFrame::Show(true); }
    void RepaintNow() override {
        Refresh();
        Update();
    }
    void Pause(int milliseconds) override { wxMilliSleep(static_cast<unsigned long>(milliseconds)); }
    const MenuItem* ShowPopupMenu(const Menu& menu) override {
        std::vector<const MenuItem*> items;
        wxMenu popup;
        FillMenu(popup, menu.Items, items);
        int id = GetPopupMenuSelectionFromUser(popup);
        size_t index = static_cast<size_t>(id - wxID_HIGHEST - 1);
        return id != wxID_NONE && index < items.size() ? items[index] : nullptr;
    }
    glb::GLDeviceContext& GetDC() override { return dc_; }
    void ReleaseDC() override {}
    void SwapBuffers() override {
        if (glb::glXSwapBuffers && dc_.Drawable()) glb::glXSwapBuffers(dc_.XDisplay(), dc_.Drawable());
    }
    void Close() override { wxFrame::Close(); }
    [[noreturn]] void Terminate(int exitCode) override {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }

private:
    static wxString MenuLabel(const MenuItem& item) {
        wxString label = Text(item.Caption);
        label.Replace("&", "&&");
        return label;
    }

    // The shortcut text as it is written, at the right of the item. Given to
    // wx as an accelerator, GTK would spell the key its own way
    // ("BackSpace"); the keys themselves are taken by the frame's key hook.
    static void ShowShortcutText(wxMenuItem& entry, const MenuItem& item) {
        if (item.ShortcutText.empty()) return;
        GtkWidget* menuItem = entry.GetMenuItem();
        GtkWidget* caption = menuItem ? gtk_bin_get_child(GTK_BIN(menuItem)) : nullptr;
        if (!caption) return;
        g_object_ref(caption);
        gtk_container_remove(GTK_CONTAINER(menuItem), caption);
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_box_pack_start(GTK_BOX(row), caption, TRUE, TRUE, 0);
        GtkWidget* shortcut = gtk_label_new(Text(item.ShortcutText).utf8_str());
        gtk_style_context_add_class(gtk_widget_get_style_context(shortcut), GTK_STYLE_CLASS_ACCELERATOR);
        gtk_box_pack_end(GTK_BOX(row), shortcut, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(menuItem), row);
        g_object_unref(caption);
        gtk_widget_show_all(row);
    }

    static void FillMenu(wxMenu& menu, const std::vector<MenuItem>& from, std::vector<const MenuItem*>& items) {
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
                wxMenuItem* entry =
                    item.Checked ? menu.AppendCheckItem(id, MenuLabel(item)) : menu.Append(id, MenuLabel(item));
                if (item.Checked) entry->Check(true);
                ShowShortcutText(*entry, item);
            }
        }
    }

    void BindSurface(wxGLCanvas& canvas) {
        canvas.SetBackgroundStyle(wxBG_STYLE_PAINT);
        canvas.SetCursor(wxCursor(wxCURSOR_CROSS));
        canvas.Bind(wxEVT_PAINT, [this, &canvas](wxPaintEvent&) {
            wxPaintDC paint(&canvas);
            Deliver([&] { form_->FormPaint(); });
        });
        canvas.Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            Deliver([&] { form_->FormResize(); });
        });
        auto button = [this](MouseButton b, bool down) {
            return [this, b, down](wxMouseEvent& e) {
                e.Skip();
                Deliver([&] {
                    if (down) {
                        form_->FormMouseDown(b);
                        return;
                    }
                    form_->FormMouseUp(b);
                    if (b == MouseButton::Right) form_->OpenPopupMenu();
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
            Deliver([&] { form_->FormMouseMove({e.LeftIsDown(), e.MiddleIsDown()}, e.GetX(), e.GetY()); });
        });
        canvas.Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
            e.Skip();
            if (e.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL)
                Deliver([&] { form_->FormMouseWheel(e.GetWheelRotation()); });
        });
        canvas.Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { Deliver([&] { form_->FormDblClick(); }); });
        canvas.Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            e.Skip();
            if (uint16_t vk = VirtualKeyOf(e.GetKeyCode(), e.GetRawKeyCode())) Deliver([&] { form_->FormKeyDown(vk); });
        });
        canvas.Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
            if (uint16_t vk = VirtualKeyOf(e.GetKeyCode(), e.GetRawKeyCode())) Deliver([&] { form_->FormKeyUp(vk); });
        });
        canvas.Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
            wxChar unicode = e.GetUnicodeKey();
            if (unicode == WXK_NONE) return;
            uint32_t character = CharacterOf(static_cast<uint32_t>(unicode), e.GetRawKeyCode(), e.RawControlDown());
            if (character != 0) Deliver([&] { form_->FormKeyPress(character); });
        });
        canvas.SetFocus();
    }

    Bounds Rect() const {
        wxRect r = GetRect();
        return {r.x, r.y, r.width, r.height};
    }

    // The window manager applies new bounds some time after they are asked
    // for, and the toolkit reports the old ones (or a move without its
    // resize) meanwhile: until the window has the bounds last asked for, it
    // is taken to have them, so quick commands build on each other. That
    // ends when it has them, or after a second should the manager place it
    // otherwise.
    bool Moving() const {
        if (asked_) {
            const bool framed = GetSize() != GetClientSize();
            if ((framed && ServerBounds() == asked_) || askedClock_.Time() > 1000) asked_.reset();
        }
        return asked_.has_value();
    }

    // The frame's bounds as the X server has them now. The toolkit's own
    // figures take the bounds asked for at once and then every older
    // configuration the window manager reports on its way there.
    std::optional<Bounds> ServerBounds() const {
        GdkWindow* window = m_widget ? gtk_widget_get_window(m_widget) : nullptr;
        if (!window) return std::nullopt;
        GdkRectangle r;
        gdk_window_get_frame_extents(window, &r);
        return Bounds{r.x, r.y, r.width, r.height};
    }

    // Leaving full screen, the toolkit reports the full-screen rectangle
    // until the window manager has restored the window; meanwhile the window
    // is taken to have the normal bounds it returns to. That ends when it
    // has them, or after three seconds should the manager place it otherwise.
    bool Restoring() const {
        if (restoring_) {
            wxRect r = GetRect();
            // Without its frame yet the window can match for a moment and
            // grow by the frame after.
            const bool framed = GetSize() != GetClientSize();
            if ((framed && Bounds{r.x, r.y, r.width, r.height} == *normal_) || restoreClock_.Time() > 3000)
                restoring_ = false;
        }
        return restoring_;
    }

    // Every event reaches the form only after its start-up has run. After
    // an error report a frame is drawn: the view under the box is not
    // painted again by itself.
    template <typename Handler>
    void Deliver(Handler&& handler) {
        if (started_ && !Guarded(std::forward<Handler>(handler))) Guarded([&] { form_->FormPaint(); });
    }

    void OnCharHook(wxKeyEvent& e) {
        uint16_t vk = VirtualKeyOf(e.GetKeyCode(), e.GetRawKeyCode());
        bool consumed = false;
        if (vk != 0)
            Deliver([&] { consumed = form_->FormShortcut(vk, e.GetModifiers() == wxMOD_NONE, e.RawControlDown()); });
        if (!consumed) e.Skip();
    }

    void OnClose(wxCloseEvent&) {
        timer_.Stop();
        Deliver([&] { form_->FormDestroy(); });
        started_ = false;
        wxFrame::Destroy();
    }

    WxDeviceContext dc_;
    wxTimer timer_;
    std::unique_ptr<FormEvents> form_;
    bool started_ = false;
    bool busy_ = false;
    bool frameKnown_ = false;
    mutable std::optional<Bounds> asked_; // bounds asked for, not yet applied
    wxStopWatch askedClock_;
    std::optional<Bounds> normal_;   // of the window before full screen
    mutable bool restoring_ = false; // left full screen, not yet restored
    int reapplied_ = 0;              // normal bounds put back since then
    wxStopWatch restoreClock_;
};

// Set once the toolkit is up and the application's start-up runs.
bool ToolkitStarted = false;

class ZenivoApp final : public wxApp {
public:
    ZenivoApp(const char* title, const char* caption, FormFactory makeForm, Display* probe)
        : title_(title), caption_(caption), makeForm_(std::move(makeForm)), probe_(probe) {}

    bool OnInit() override {
        ToolkitStarted = true;
        XCloseDisplay(probe_);
        // From here on the toolkit's messages are shown as it shows them.
        delete wxLog::SetActiveTarget(nullptr);
        SetAppName(title_);
        SetAppDisplayName(title_);
        auto* frame = new MainFrame(caption_, makeForm_);
        SetTopWindow(frame);
        frame->Start();
        return true;
    }

    bool OnExceptionInMainLoop() override {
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
    Display* probe_;
};

} // namespace

int RunWxApplication(char* programName, const char* title, const char* caption, FormFactory makeForm) {
    // GTK takes GDK_BACKEND as its own list and starts no backend outside the
    // allowed ones: a session's "wayland" would leave it none.
    setenv("GDK_BACKEND", "x11", 1);
    gdk_set_allowed_backends("x11");
    // Checked before the toolkit starts, which would only fail an assertion.
    // The connection stays open until the toolkit has its own: an X server
    // that resets when its last client leaves would otherwise reset between
    // the two and refuse the toolkit. A server resetting as another
    // program's last connection closes refuses for a moment, so it is asked
    // again for a little while.
    const char* name = XDisplayName(nullptr);
    Display* display = XOpenDisplay(nullptr);
    for (int attempt = 0; !display && *name && attempt < 20; ++attempt) {
        wxMilliSleep(25);
        display = XOpenDisplay(nullptr);
    }
    if (!display) {
        if (*name)
            std::fprintf(stderr, "zenivo: cannot open display \"%s\"\n", name);
        else
            std::fprintf(stderr, "zenivo: cannot open display (DISPLAY is not set)\n");
        return 1;
    }
    // Until the toolkit runs, its own complaints go to standard error: a
    // box could not be shown.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxApp::SetInstance(new ZenivoApp(title, caption, std::move(makeForm), display));
    int argc = 1;
    char* argv[] = {programName, nullptr};
    int status = wxEntry(argc, argv);
    if (!ToolkitStarted) {
        XCloseDisplay(display);
        std::fprintf(stderr, "zenivo: the toolkit cannot start on display \"%s\"\n", name);
        return 1;
    }
    return status;
}

} // namespace zenivo::platform
