// winquad: one JPEG picture as a texture on a square, in a window or full
// screen. F1 switches between the two, Escape ends the program.
#include "framework.h"
#include "platform_sdl.h"
#include "scene.h"
#include "view.h"

namespace {

SdlPlatform platform;
Framework framework(platform, {initScene, drawScene, resizeScene});

} // namespace

void reportMissingPicture() { framework.report(Message::PictureMissing, true); }

int main() { return framework.run(); }
