// The skybox technique is RenderScene: the cube around the eye, turned but
// never moved, drawn without depth writes from one display list (made by
// CompileSkyboxList in skybox.cpp). docs/techniques.md walks through it.
#include "gl_form.h"

#include <stdexcept>

#include <GL/glu.h>

#include "gl_binding.h"
#include "gl_binding_glx.h"
#include "gl_context.h"
#include "skybox.h"
#include "texts.h"

namespace zenivo {

using platform::BoxStyle;
using platform::MenuItem;
using platform::Pointer;

TGLForm::TGLForm(platform::Window& window) : window_(window) {
    for (const MenuEntry& entry : DesignMenu()) {
        MenuItem item;
        item.Name = entry.Name;
        if (entry.Runs) {
            item.Caption = entry.Caption;
            item.ShortcutText = entry.ShortcutText;
            item.Click = ClickRunning({*entry.Runs});
        }
        PopupMenu1.Items.push_back(item);
    }
}

TGLForm::~TGLForm() = default;

namespace {

// The GL entry points are bound once a context is active. When creating it
// failed, the program goes on without one, and nothing may call them.
bool GLBound() { return glb::glViewport != nullptr; }

// The far plane lies beyond the skybox cube's corners (half-size x sqrt 3),
// so no part of the cube is clipped.
constexpr double NearPlane = 0.1;
constexpr double FarPlane = 2.0 * SkyboxHalfSize;
static_assert(FarPlane > SkyboxHalfSize * 1.7321, "the far plane cuts the skybox cube");

} // namespace

void TGLForm::CheckGLULibrary(const char* gluName) {
    if (glb::GLUModule && glb::gluPerspective && glb::gluBuild2DMipmaps) return;
    window_.MessageBox(NoGLULibraryText.In(SystemLanguage) + std::string(gluName) + ".", VersionText, BoxStyle::Error);
    window_.Terminate(4);
}

// The rest of start-up: texturing, centring, the default view, the catalogue
// and the first skybox. The context is current when this runs.
void TGLForm::StartView() {
    // Once for the program: every face quad takes its colour from its texture.
    glb::glEnable(GL_TEXTURE_2D);
    CenterWindow();
    startBounds_ = window_.GetBounds();
    DefaultView();
    Point pointer = window_.PointerPosition();
    LastMouseX = pointer.X;
    LastMouseY = pointer.Y;
    FullScreen = false;
    ScrollSpeed = 0;
    if (SystemLanguage == German) SetGermanCaptions();
    ScanSkyboxFolder();
    window_.Show();
    ShowSkybox(0);
}

void TGLForm::FormDestroy() {
    // The face textures are deleted while their context is still current.
    FreeSkyboxFaces();
    glb::DeactivateGLContext();
    if (RenderingContext && glb::glXDestroyContext) glb::glXDestroyContext(DeviceContext->XDisplay(), RenderingContext);
    RenderingContext = nullptr;
    window_.ReleaseDC();
}

void TGLForm::FormFrameKnown() {
    // The toolkit keeps the client size when the frame arrives, which makes
    // the outer size larger than the one asked for.
    Bounds now = window_.GetBounds();
    if (startBounds_ && now.Left == startBounds_->Left && now.Top == startBounds_->Top && !FullScreen)
        window_.SetBounds(
            CenteredBounds({0, 0, InitialWindowSize.Width, InitialWindowSize.Height}, window_.ScreenSize()));
    startBounds_.reset();
}

void TGLForm::FormResize() {
    if (!GLBound()) return RenderScene();
    // GL counts device pixels: on a scaled screen the client size in
    // logical pixels would cover a part of the surface only.
    Extent surface = window_.DrawingSize();
    glb::glViewport(0, 0, surface.Width, surface.Height);
    glb::glMatrixMode(GL_PROJECTION);
    glb::glLoadIdentity();
    glb::gluPerspective(FieldOfView, double(surface.Width) / double(surface.Height), NearPlane, FarPlane);
    RenderScene();
}

void TGLForm::FormPaint() { RenderScene(); }

void TGLForm::RenderScene() {
    if (SkyboxList == 0) return;
    window_.SetCaption(
        StatusCaption(SkyboxName, ImageWidth(SkyboxFaces[0].get()), View{Yaw, Pitch, FieldOfView}, LastKey));
    // The sky lies behind everything: it writes no depth, so whatever is drawn after it stays in front.
    glb::glDepthMask(GL_FALSE);
    glb::glMatrixMode(GL_MODELVIEW);
    // No translation: the eye stays at the cube's centre, so the sky never comes nearer.
    glb::glLoadIdentity();
    // No colour clear: the cube covers every pixel.
    glb::glClear(GL_DEPTH_BUFFER_BIT);
    // Rotation only, tilt (pitch, about x) after heading (yaw, about y).
    glb::glRotatef(Pitch, 1, 0, 0);
    glb::glRotatef(Yaw, 0, 1, 0);
    // The six textured faces as recorded once per skybox.
    glb::glCallList(SkyboxList);
    // Double buffered: the finished frame is shown at once.
    window_.SwapBuffers();
}

void TGLForm::SetView(float yaw, float pitch, float fieldOfView) {
    Yaw = yaw;
    Pitch = pitch;
    FieldOfView = fieldOfView;
    FormResize();
}

void TGLForm::DefaultView() {
    ScrollSpeed = 0;
    SetView(DefaultViewAngles.Yaw, DefaultViewAngles.Pitch, DefaultViewAngles.FieldOfView);
}

void TGLForm::CenterWindow() { window_.SetBounds(CenteredBounds(window_.GetBounds(), window_.ScreenSize())); }

void TGLForm::RotateView(float deltaYaw, float deltaPitch) {
    View turned = RotatedView(View{Yaw, Pitch, FieldOfView}, deltaYaw, deltaPitch);
    Yaw = turned.Yaw;
    Pitch = turned.Pitch;
    RenderScene();
}

void TGLForm::ZoomView(float step) { FieldOfView = ZoomedFieldOfView(FieldOfView, step); }

void TGLForm::ChangeScrollSpeed(int32_t steps) { ScrollSpeed = ChangedScrollSpeed(ScrollSpeed, steps); }

std::function<void()> TGLForm::ClickRunning(Action action) {
    return [this, action] { Run(action); };
}

MenuItem& TGLForm::DesignItem(Command command) {
    const char* name = DesignMenuEntry(command).Name;
    for (MenuItem& item : PopupMenu1.Items)
        if (item.Name == name) return item;
    // Every design entry became an item in the constructor.
    throw std::logic_error(std::string("no menu item ") + name);
}

void TGLForm::ToggleFullScreen() {
    struct Finally {
        TGLForm& form;
        ~Finally() {
            form.KeyStates.fill(false);
            form.window_.BringToFront();
        }
    } finally{*this};
    MenuItem& viewFullScreen = DesignItem(Command::FullScreen);
    bool mode = !viewFullScreen.Checked;
    FullScreen = mode;
    viewFullScreen.Checked = mode;
    SetCaptionVisible(!mode);
    window_.SetFullScreenState(mode);
    Point pointer = window_.PointerPosition();
    LastMouseX = pointer.X;
    LastMouseY = pointer.Y;
    UpdateCursor();
}

void TGLForm::SetCaptionVisible(bool visible) { window_.SetCaptionStyle(visible); }

void TGLForm::UpdateCursor() { window_.SetPointer(FullScreen ? Pointer::Hidden : Pointer::Normal); }

void TGLForm::WindowResize(int32_t amount) {
    window_.SetBounds(ResizedBounds(window_.GetBounds(), amount));
    window_.RepaintNow();
    window_.Pause(11);
}

void TGLForm::FormMouseDown(MouseButton) { window_.SetPointer(Pointer::Hidden); }

void TGLForm::FormMouseMove(MouseState buttons, int x, int y) {
    if (buttons.Left)
        RotateView(static_cast<float>((x - LastMouseX) / 2.0), static_cast<float>((y - LastMouseY) / 4.0));
    else if (buttons.Middle)
        ChangeScrollSpeed(x - LastMouseX);
    LastMouseX = x;
    LastMouseY = y;
}

void TGLForm::FormMouseUp(MouseButton) { UpdateCursor(); }

void TGLForm::FormMouseWheel(int wheelDelta) {
    ZoomView(static_cast<float>(wheelDelta / 100.0));
    FormResize();
}

void TGLForm::FormDblClick() { Run({Command::FullScreen}); }

bool TGLForm::FormShortcut(uint16_t key, bool bare, bool ctrl) {
    if (bare) {
        if (auto action = ShortcutAction(key)) {
            Run(*action);
            return true;
        }
    }
    return key == vk::Tab && !ctrl;
}

void TGLForm::FormKeyDown(uint16_t key) {
    LastKey = key;
    KeyStates[key & 0xFF] = true;
    window_.SetPointer(Pointer::Hidden);
}

void TGLForm::FormKeyUp(uint16_t key) {
    LastKey = 0;
    KeyStates[key & 0xFF] = false;
    if (auto action = KeyUpAction(key)) Run(*action);
}

void TGLForm::FormKeyPress(uint32_t character) {
    if (auto action = KeyPressAction(character)) Run(*action);
}

void TGLForm::RepeatKeyTimer1Timer() {
    TimerStep step = RepeatKeyStep(KeyStates, ScrollSpeed);
    if (step.DeltaYaw != 0 || step.DeltaPitch != 0) RotateView(step.DeltaYaw, step.DeltaPitch);
    if (step.Zoom != 0) ZoomView(step.Zoom);
    if (step.Then == TimerStep::Reset::View)
        DefaultView();
    else if (step.Then == TimerStep::Reset::Zoom)
        SetView(Yaw, Pitch, DefaultFieldOfView);
    if (step.DeltaYaw != 0 || step.DeltaPitch != 0 || step.Zoom != 0) SetView(Yaw, Pitch, FieldOfView);
}

void TGLForm::ScanSkyboxFolder() {
    struct Failure {
        ScanResult Result;
        const Localised& Text;
        int ExitCode;
    };
    static const Failure failures[] = {{ScanResult::NoFolder, NoSkyboxFolderText, 1},
                                       {ScanResult::NoPictures, NoSkyboxPicturesText, 2}};
    if (!SkyboxFile.empty()) return ListPictureFile(SkyboxFile, SkyboxNames);
    ScanResult result = ScanSkyboxes(WorkingFolder, SkyboxNames, SkyboxFolder);
    for (const Failure& failure : failures) {
        if (result == failure.Result) {
            window_.MessageBox(failure.Text.In(SystemLanguage), VersionText, BoxStyle::Error);
            window_.Terminate(failure.ExitCode);
        }
    }
}

void TGLForm::BuildSkyboxMenu() {
    if (!SelectSkyboxItem) {
        MenuItem select;
        select.Name = "SelectSkyboxItem";
        select.Caption = SelectSkyboxCaption;
        select.IsSubmenu = true;
        // The only insertion into PopupMenu1, so the pointer stays valid.
        SelectSkyboxItem = &*PopupMenu1.Items.insert(PopupMenu1.Items.begin(), select);
    }
    MenuItem& select = *SelectSkyboxItem;
    select.Items.clear();
    ScanSkyboxFolder();
    for (int i = 0; i < SkyboxNames.Count(); ++i) {
        MenuItem item;
        item.Caption = SkyboxNames[i];
        item.Click = ClickRunning({Command::SelectSkybox, i});
        select.Items.push_back(item);
    }
}

void TGLForm::ShowSkybox(int32_t index) {
    int n = SkyboxNames.Count();
    if (n <= 0 || !GLBound()) return;
    SkyboxIndex = WrappedIndex(index, n);
    SkyboxName = SkyboxNames[SkyboxIndex];
    window_.SetCaption(LoadingCaption(SkyboxName));
    window_.SetPointer(Pointer::Busy);
    // Messages name the path as the program does; the pictures come from
    // the entry the scan found, whatever its letter case on disk.
    SkyboxList = SkyboxFile.empty()
                     ? LoadSkybox((WorkingFolder / "Skyboxes" / SkyboxName).string(), SkyboxFolder, window_, Loading)
                     : LoadSkyboxFile(SkyboxFile.string(), window_, Loading);
    UpdateCursor();
    if (SkyboxList == 0) window_.Terminate(3);
    RenderScene();
}

void TGLForm::ReloadSkyboxes() {
    BuildSkyboxMenu();
    ShowSkybox(SkyboxIndex);
}

void TGLForm::OpenPopupMenu() {
    PopupMenu1Popup();
    const MenuItem* chosen = window_.ShowPopupMenu(PopupMenu1);
    // A copy: the handler may rebuild the menu that holds the item.
    if (std::function<void()> click = chosen ? chosen->Click : nullptr) click();
}

void TGLForm::SetGermanCaptions() {
    SelectSkyboxCaption = SelectSkyboxTexts.German;
    for (const MenuEntry& entry : DesignMenu())
        if (entry.Runs) DesignItem(*entry.Runs).Caption = entry.German;
}

void TGLForm::ShowAbout() {
    const char* version = nullptr;
    GLint maxTextureSize = 0;
    if (GLBound()) {
        version = reinterpret_cast<const char*>(glb::glGetString(GL_VERSION));
        glb::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    }
    window_.MessageBox(AboutText(SystemLanguage, version ? version : "", maxTextureSize), VersionText, BoxStyle::Plain);
}

void TGLForm::Run(const Action& action) {
    switch (action.command) {
        case Command::NextSkybox: ShowSkybox(SkyboxIndex + 1); break;
        case Command::PreviousSkybox: ShowSkybox(SkyboxIndex - 1); break;
        case Command::SelectSkybox: ShowSkybox(action.argument); break;
        case Command::Reload: ReloadSkyboxes(); break;
        case Command::ScrollLeft: ChangeScrollSpeed(-1); break;
        case Command::ScrollRight: ChangeScrollSpeed(1); break;
        case Command::StopScrolling: ScrollSpeed = 0; break;
        case Command::FullScreen: ToggleFullScreen(); break;
        case Command::LookHorizontal: SetView(Yaw, 0, FieldOfView); break;
        case Command::FaceFront: SetView(DefaultViewAngles.Yaw, Pitch, FieldOfView); break;
        case Command::ResetZoom: SetView(Yaw, Pitch, DefaultFieldOfView); break;
        case Command::ResetView: DefaultView(); break;
        case Command::CentreWindow: CenterWindow(); break;
        case Command::ShrinkWindow: WindowResize(-4); break;
        case Command::GrowWindow: WindowResize(4); break;
        case Command::About: ShowAbout(); break;
        case Command::Close: window_.Close(); break;
    }
}

} // namespace zenivo
