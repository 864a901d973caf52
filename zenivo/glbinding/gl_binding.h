// Process-wide entry-point variables of the OpenGL binding: one per bound
// name, typed with its standard prototype, null until bound. Every GL, GLU and
// context call of the viewer goes through them (glb::glBegin(...)); the
// viewer never links the GL library itself.
//
// Order of use: LoadGLLibraries once; then, for each context,
// ActivateGLContext (gl_context.h) runs BindGLEntryPoints and
// ReadGLCapabilities (gl_capabilities.h).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <span>

// The variables are generated from the registry files: the GL core of
// OpenGL 1.0 to 1.4 and the extensions (glb::glBegin, glb::glBindBufferARB,
// ...) and GLU 1.2 (glb::gluBuild2DMipmaps, ...). The GLX ones, in the role
// of the context entry points, are in gl_binding_glx.h, apart from these so
// that the Xlib macros (None, Bool, Status...) reach only the code that asks
// for them.
#include "gl_entry_points.h"

namespace glb {

// Handles of the loaded libraries (dlopen); null when not loaded.
inline void* OpenGLModule = nullptr;
inline void* GLUModule = nullptr;

// Loads the GL and GLU libraries by these file names ("libGL.so.1",
// "libGLU.so.1"), freeing any loaded before, and binds the GLX and GLU entry
// points. True when the GL library is loaded.
bool LoadGLLibraries(const char* glName, const char* gluName);

// glXGetProcAddressARB first, then the GL library's export of that name.
void* LookupGLEntry(const char* name);

// Binds the GL core and extension entry points (the extensions through
// glXGetProcAddressARB alone); does nothing without the GL library. Mesa's
// proc-address function answers every name with a dispatch stub, so there a
// bound extension variable does not mean the extension is present: the
// capability flags (gl_capabilities.h) say that.
void BindGLEntryPoints();

// Masks every floating-point exception; runs once at start-up, before any
// GL call, and may be called again.
void MaskFloatingPointExceptions();

// The name tables, in binding order.
struct EntryPoint {
    const char* name;
    void (*assign)(void* address);
    void* (*read)();
};
struct EntryGroup {
    const char* name;
    std::span<const EntryPoint> entries;
};
extern const std::span<const EntryGroup> CoreGroups;      // 4 groups, 465 names
extern const std::span<const EntryGroup> ExtensionGroups; // 26 groups, 899 names
extern const std::span<const EntryGroup> GLXGroups;       // GLX 1.0 to 1.4
extern const std::span<const EntryGroup> GLUGroups;       // 51 names

} // namespace glb
