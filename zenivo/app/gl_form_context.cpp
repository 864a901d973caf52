// TGLForm's rendering context, made at start-up on the real GL libraries.
#include "gl_form.h"

#include "gl_binding_glx.h"
#include "gl_context.h"

namespace zenivo {

void TGLForm::FormCreate() {
    const char* gluName = "libGLU.so.1";
    glb::LoadGLLibraries("libGL.so.1", gluName);
    // Without them the first resize would call a null entry point.
    CheckGLULibrary(gluName);
    DeviceContext = &window_.GetDC();
    RenderingContext = glb::CreateGLContext(*DeviceContext, glb::coDoubleBuffer, 32, 24, 0, 0, 0, 0);
    glb::ActivateGLContext(*DeviceContext, RenderingContext);
    StartView();
}

} // namespace zenivo
