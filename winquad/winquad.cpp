// winquad: one JPEG picture as a texture on a square, in a window or full
// screen. F1 switches between the two, Escape ends the program.
//
// Reading path: the scene first (scene.cpp: initScene, createJpegTexture,
// drawScene; view.cpp: resizeScene), then the framework (framework.cpp:
// Framework::run, the loop and the F1 toggle; openSceneWindow and
// closeSceneWindow, the window and context; sceneWindowProc, the events),
// then the SDL platform (platform_sdl.cpp: createWindow, showWindow, the
// full-screen switch; pollEvent). docs/techniques.md walks through it.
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
