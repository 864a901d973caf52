// The GLX entry-point variables (GLX 1.0 to 1.4), standing in for the WGL
// context entry points of the original design: glb::glXCreateNewContext, glb::glXMakeCurrent,
// glb::glXDestroyContext, glb::glXSwapBuffers, ... Bound by LoadGLLibraries.
// Including this brings <GL/glx.h> and its Xlib macros along.
#pragma once

#include "gl_binding.h"

#include <GL/glx.h>

#include "gl_entry_points_glx.h"

namespace glb {

// The proc-address function, bound from the GL library's exports.
inline decltype(&::glXGetProcAddressARB) glXGetProcAddressARB = nullptr;

} // namespace glb
