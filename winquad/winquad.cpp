// winquad: one JPEG picture as a texture on a square, in a window or full
// screen. F1 switches between the two, Escape ends the program.
#include <cstdio>
#include <cstdlib>

#include "framework.h"
#include "platform_sdl.h"
#include "program_info.h"
#include "scene.h"
#include "view.h"

namespace {

const ProgramInfo info{"winquad",
                       "usage: winquad\n"
                       "Shows data/texture/image2.jpg from the current folder on a square.\n"
                       "F1 switches between window and full screen, Escape ends it.\n"};

SdlPlatform platform;
Framework framework(platform, {initScene, drawScene, resizeScene});

} // namespace

void reportMissingPicture() { framework.report(Message::PictureMissing, true); }

int main(int argc, char** argv) {
    // Other arguments are ignored, as the framework has no use for them.
    answerHelpAndVersion(info, argc, argv);
    // Without a display not even the first question can be asked.
    if (!openVideo()) {
        const char* display = std::getenv("DISPLAY");
        if (display)
            std::fprintf(stderr, "winquad: cannot open display \"%s\"\n", display);
        else
            std::fprintf(stderr, "winquad: cannot open display (DISPLAY is not set)\n");
        return 1;
    }
    return framework.run();
}
