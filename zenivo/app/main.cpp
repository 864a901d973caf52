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

// Two builds for the tests and the benchmark, not installed, differ from the
// viewer only here: zenivo_serial loads the faces one after another with
// GLU's mipmaps, the reference the concurrent load is held to;
// zenivo_noboxes behaves as on a desktop where no message box can be made.
#ifdef ZENIVO_SERIAL_LOADING
constexpr LoadOptions Loading = SerialLoadOptions;
#else
constexpr LoadOptions Loading{};
#endif
#ifdef ZENIVO_NO_MESSAGE_BOXES
constexpr bool MessageBoxes = false;
#else
constexpr bool MessageBoxes = true;
#endif

// Wrong arguments show the usage alone: there is only FOLDER to get wrong.
constexpr ProgramInfo Info{.name = "zenivo",
                           .usage =
                               "usage: zenivo [FOLDER]\n"
                               "Shows the skyboxes of the folder Skyboxes in FOLDER, by default in\n"
                               "the current folder.\n",
                           .namesTheFault = false};

int main(int argc, char** argv) {
    const Arguments args = parseArguments(Info, argc, argv);
    if (args.operands.size() > 1) exitWithUsage(Info);
    std::filesystem::path folder;
    if (!args.operands.empty()) {
        folder = args.operands[0];
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            bool exists = std::filesystem::exists(folder, error);
            std::fprintf(stderr, "zenivo: %s: %s\n", args.operands[0].c_str(),
                         exists ? "not a folder" : "no such folder");
            return 1;
        }
    }
    platform::MessageBoxesUnavailable = !MessageBoxes;
    return platform::RunWxApplication(argv[0], "Zenivo", DesignCaption, [folder](platform::Window& window) {
        auto form = std::make_unique<TGLForm>(window);
        form->WorkingFolder = folder;
        form->Loading = Loading;
        return form;
    });
}
