// zenivo [FOLDER] or zenivo FILE: the skybox viewer. Its main window, TGLForm, runs on the
// wxWidgets backend of the platform layer.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "catalogue.h"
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

// Wrong arguments show the usage alone: there is only one operand to get wrong.
constexpr ProgramInfo Info{.name = "zenivo",
                           .usage =
                               "usage: zenivo [FOLDER]\n"
                               "       zenivo FILE\n"
                               "Shows the skyboxes of the folder Skyboxes in FOLDER, by default in\n"
                               "the current folder, or the one sky in FILE, converted in memory: a\n"
                               "panorama, cross or strip (.hdr and .exr tone-mapped), or a .ktx2 or\n"
                               ".dds cube map.\n",
                           .namesTheFault = false};

int main(int argc, char** argv) {
    const Arguments args = parseArguments(Info, argc, argv);
    if (args.operands.size() > 1) exitWithUsage(Info);
    std::filesystem::path folder, picture;
    if (!args.operands.empty()) {
        const ViewerArgument argument = ClassifyArgument(args.operands[0]);
        if (argument.kind == ViewerArgument::Kind::Refused) {
            std::fprintf(stderr, "zenivo: %s: %s\n", args.operands[0].c_str(), argument.refusal.c_str());
            return 1;
        }
        (argument.kind == ViewerArgument::Kind::Folder ? folder : picture) = args.operands[0];
    }
    platform::MessageBoxesUnavailable = !MessageBoxes;
    return platform::RunWxApplication(argv[0], "Zenivo", DesignCaption, [folder, picture](platform::Window& window) {
        auto form = std::make_unique<TGLForm>(window);
        form->WorkingFolder = folder;
        form->SkyboxFile = picture;
        form->Loading = Loading;
        return form;
    });
}
