// zenivo [FOLDER]: the skybox viewer. Its main window, TGLForm, runs on the
// wxWidgets backend of the platform layer.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <memory>
#include <system_error>

#include "gl_form.h"
#include "program_info.h"
#include "skybox.h"
#include "wx_application.h"

using namespace zenivo;

constexpr ProgramInfo Info{"zenivo",
                           "usage: zenivo [FOLDER]\n"
                           "Shows the skyboxes of the folder Skyboxes in FOLDER, by default in\n"
                           "the current folder.\n"};

namespace {

// A skybox's textures are a few hundred megabytes that the GL library
// allocates and fills anew at every switch; on 4 KiB pages most of that time
// goes to page faults. glibc gives its own large allocations huge pages
// when its tunable says so, and reads tunables only at process start, so
// the viewer starts itself once more with it set. Nothing changes but where
// the memory comes from; a failed exec just goes on as before.
void StartWithHugePages(char** argv) {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::string value = tunables ? tunables : "";
    if (value.find("glibc.malloc.hugetlb") != std::string::npos) return;
    if (!value.empty()) value += ':';
    value += "glibc.malloc.hugetlb=1";
    if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) == 0) ::execv("/proc/self/exe", argv);
}

} // namespace

int main(int argc, char** argv) {
    // The one-by-one build for benchmarks stays as the viewer was.
    if (!SerialFaceLoading) StartWithHugePages(argv);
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
