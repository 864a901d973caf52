// zenivo [FOLDER]: the skybox viewer. Its main window, TGLForm, runs on the
// wxWidgets backend of the platform layer.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "gl_form.h"
#include "program_info.h"
#include "wx_application.h"

namespace {

using namespace zenivo;

// Delivers the backend's events to TGLForm's handlers.
class FormEventsOfTGLForm final : public platform::FormEvents {
public:
    // folder: where the Skyboxes folder is looked up; empty for the current one.
    FormEventsOfTGLForm(platform::Window& window, const std::filesystem::path& folder) : form_(window)
    {
        form_.WorkingFolder = folder;
    }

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
    void FrameKnown() override { form_.FormFrameKnown(); }

private:
    TGLForm form_;
};

} // namespace

constexpr ProgramInfo Info{"zenivo", "usage: zenivo [FOLDER]\n"
                                     "Shows the skyboxes of the folder Skyboxes in FOLDER, by default in\n"
                                     "the current folder.\n"};

int main(int argc, char** argv)
{
    answerHelpAndVersion(Info, argc, argv);
    if (argc > 2 || (argc == 2 && argv[1][0] == '-'))
        exitWithUsage(Info);
    std::filesystem::path folder;
    if (argc == 2) {
        folder = argv[1];
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            bool exists = std::filesystem::exists(folder, error);
            std::fprintf(stderr, "zenivo: %s: %s\n", argv[1], exists ? "not a folder" : "no such folder");
            return 1;
        }
    }
    return platform::RunWxApplication(argv[0], "Zenivo", DesignCaption, [folder](platform::Window& window) {
        return std::make_unique<FormEventsOfTGLForm>(window, folder);
    });
}
