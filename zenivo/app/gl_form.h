// TGLForm, the viewer's main window: its state, start-up, the frame it draws
// and every handler of its events. The windowing system is reached only
// through platform::Window, so the rules here run on the recording backend in
// unit tests as they run on wxWidgets in the program.
//
// The names are those of the viewer's Windows version (docs/architecture.md
// has the glossary); here they mean:
//   TGLForm, FormCreate, FormPaint, ...  the wx frame and its events, delivered by wx_application.cpp
//   PopupMenu1, RepeatKeyTimer1          the right button's menu; the 30 ms wxTimer of held keys
//   ApplicationEvents1Idle               wx's idle event; nothing happens in it
//   DeviceContext (GetDC, ReleaseDC)     the X display and drawable of the GL canvas
//   RenderingContext                     the GLX context
//   vk:: key numbers, LastKey            Windows virtual-key numbers; wx_keys.cpp maps X keys to them
// Reading path for the drawing: RenderScene (gl_form.cpp), then LoadSkybox and
// CompileSkyboxList (skybox.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <GL/gl.h>

#include "catalogue.h"
#include "gl_device_context.h"
#include "input_rules.h"
#include "platform.h"
#include "skybox.h"
#include "view_rules.h"

namespace zenivo {

using platform::MouseButton;
using platform::MouseState;

// The backend delivers the window's events straight to the handlers below.
class TGLForm final : public platform::FormEvents {
public:
    explicit TGLForm(platform::Window& window);
    ~TGLForm() override;
    TGLForm(const TGLForm&) = delete;
    TGLForm& operator=(const TGLForm&) = delete;

    // Start-up: the GL libraries and the rendering context
    // (gl_form_context.cpp), then StartView for the rest.
    void FormCreate() override;
    // Ends the program with status 4, after an error box naming the
    // library, when the GLU entry points the viewer calls are not bound.
    void CheckGLULibrary(const char* gluName);
    void StartView();
    void FormDestroy() override;
    void FormResize() override;
    void FormPaint() override;
    void ApplicationEvents1Idle() override {}
    // Centring before the window is shown cannot count the window manager's
    // frame; once it is known, a window still where start-up put it gets
    // its initial outer size again and is centred.
    void FormFrameKnown() override;

    void RenderScene();
    void SetView(float yaw, float pitch, float fieldOfView);
    void DefaultView();
    void CenterWindow();

    // View control and input.
    void RotateView(float deltaYaw, float deltaPitch);
    void ZoomView(float step);
    void ChangeScrollSpeed(int32_t steps);
    void ToggleFullScreen();
    void SetCaptionVisible(bool visible);
    void UpdateCursor();
    void WindowResize(int32_t amount);

    void FormMouseDown(MouseButton button) override;
    void FormMouseMove(MouseState buttons, int x, int y) override;
    void FormMouseUp(MouseButton button) override;
    void FormMouseWheel(int wheelDelta) override;
    void FormDblClick() override;
    // A bare key (no Shift, Ctrl or Alt) that is a menu shortcut runs it and
    // is consumed; so is the press of Tab. True when the key is consumed.
    bool FormShortcut(uint16_t key, bool bare, bool ctrl) override;
    void FormKeyDown(uint16_t key) override;
    void FormKeyPress(uint32_t character) override;
    void FormKeyUp(uint16_t key) override;
    void RepeatKeyTimer1Timer() override;

    // Catalogue and menu.
    void ScanSkyboxFolder();
    void BuildSkyboxMenu();
    void ShowSkybox(int32_t index);
    void ReloadSkyboxes();
    void PopupMenu1Popup() { BuildSkyboxMenu(); }
    // The right button's menu: rebuilt, shown, and the chosen item's Click
    // run.
    void OpenPopupMenu() override;

    // Language and About.
    void SetGermanCaptions();
    void ShowAbout();

    void Run(const Action& action);

    // State, readable by the platform layer and tests.
    glb::GLDeviceContext* DeviceContext = nullptr;
    GLXContext RenderingContext = nullptr;
    int32_t SkyboxIndex = 0;
    std::string SkyboxName;
    GLuint SkyboxList = 0;
    SkyboxCatalogue SkyboxNames;
    float Yaw = 0;
    float Pitch = 0;
    float FieldOfView = 0;
    float ScrollSpeed = 0;
    int32_t LastMouseX = 0, LastMouseY = 0;
    bool FullScreen = false;
    uint16_t LastKey = 0;
    KeyStateTable KeyStates{};
    platform::Menu PopupMenu1;
    // The run-time submenu, the first item of PopupMenu1 once built.
    platform::MenuItem* SelectSkyboxItem = nullptr;
    std::string SelectSkyboxCaption = "Select Skybox";
    // The folder whose Skyboxes entry is scanned; the current one by default.
    std::filesystem::path WorkingFolder;
    // Its Skyboxes entry as the last scan found it; the faces are read there.
    std::filesystem::path SkyboxFolder;
    // The one picture shown instead, converted in memory: the catalogue is
    // then its one entry. Empty for the folder.
    std::filesystem::path SkyboxFile;
    // How the faces are read and their mipmaps made (main sets the reference
    // load in the zenivo_serial build).
    LoadOptions Loading;

private:
    // The item of PopupMenu1 made from the design entry that runs command.
    platform::MenuItem& DesignItem(Command command);
    // The item's Click: the action run through Run.
    std::function<void()> ClickRunning(Action action);

    std::optional<Bounds> startBounds_; // as centred at start-up, until the frame is known

    platform::Window& window_;
};

} // namespace zenivo
