// zenivo: the skybox viewer. Its main window, TGLForm, runs on the wxWidgets
// backend of the platform layer.
#include <memory>

#include "gl_form.h"
#include "wx_application.h"

namespace {

using namespace zenivo;

// Delivers the backend's events to TGLForm's handlers.
class FormEventsOfTGLForm final : public platform::FormEvents {
public:
    explicit FormEventsOfTGLForm(platform::Window& window) : form_(window) {}

    void Create() override { form_.FormCreate(); }
    void Destroy() override { form_.FormDestroy(); }
    void Resize() override { form_.FormResize(); }
    void Paint() override { form_.FormPaint(); }
    void Idle() override { form_.ApplicationEvents1Idle(); }
    void MouseDown(MouseButton button) override { form_.FormMouseDown(button); }
    void MouseMove(MouseState buttons, int x, int y) override { form_.FormMouseMove(buttons, x, y); }
    void MouseUp(MouseButton button) override { form_.FormMouseUp(button); }
    void MouseWheel(int wheelDelta) override { form_.FormMouseWheel(wheelDelta); }
    void DoubleClick() override { form_.FormDblClick(); }
    void ContextMenu() override { form_.OpenPopupMenu(); }
    bool ShortcutKey(uint16_t key, bool bare, bool ctrl) override
    {
        return form_.FormShortcut(key, bare, ctrl);
    }
    void KeyDown(uint16_t key) override { form_.FormKeyDown(key); }
    void Character(uint32_t character) override { form_.FormKeyPress(character); }
    void KeyUp(uint16_t key) override { form_.FormKeyUp(key); }
    void Timer() override { form_.RepeatKeyTimer1Timer(); }

private:
    TGLForm form_;
};

} // namespace

int main(int argc, char** argv)
{
    return platform::RunWxApplication(argc, argv, "Zenivo", DesignCaption, [](platform::Window& window) {
        return std::make_unique<FormEventsOfTGLForm>(window);
    });
}
