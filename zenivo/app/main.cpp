// zenivo [FOLDER]: the skybox viewer. Its main window, TGLForm, runs on the
// wxWidgets backend of the platform layer.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "gl_form.h"
#include "program_info.h"
#include "wx_application.h"

using namespace zenivo;

constexpr ProgramInfo Info{"zenivo",
                           "usage: zenivo [FOLDER]\n"
                           "Shows the skyboxes of the folder Skyboxes in FOLDER, by default in\n"
                           "the current folder.\n"};

int main(int argc, char** argv) {
    answerHelpAndVersion(Info, argc, argv);
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) exitWithUsage(Info);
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
        auto form = std::make_unique<TGLForm>(window);
        form->WorkingFolder = folder;
        return form;
    });
}
