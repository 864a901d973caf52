// TGLForm's rendering context: made at start-up, released at shutdown.
#include "gl_form.h"

#include "gl_binding_glx.h"
#include "gl_context.h"

namespace zenivo {

void TGLForm::FormCreate()
{
    glb::LoadGLLibraries("libGL.so.1", "libGLU.so.1");
    DeviceContext = &window_.GetDC();
    RenderingContext = glb::CreateGLContext(*DeviceContext, glb::coDoubleBuffer, 32, 24, 0, 0, 0, 0);
    glb::ActivateGLContext(*DeviceContext, RenderingContext);
    StartView();
}

void TGLForm::FormDestroy()
{
    glb::DeactivateGLContext();
    if (RenderingContext && glb::glXDestroyContext)
        glb::glXDestroyContext(DeviceContext->XDisplay(), RenderingContext);
    RenderingContext = nullptr;
    window_.ReleaseDC();
}

} // namespace zenivo
