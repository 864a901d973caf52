// Loading the GL and GLU libraries at run time and binding their entry points.
#include "gl_binding_glx.h"

#include <cfenv>
#include <dlfcn.h>
#include <initializer_list>

namespace glb {
namespace {

// Before any GL call: a driver's arithmetic, or a resize to a height of 0,
// must not trap.
[[maybe_unused]] const bool FloatingPointMasked = (MaskFloatingPointExceptions(), true);

void* ExportedEntry(void* module, const char* name) { return module ? dlsym(module, name) : nullptr; }

void BindGroups(std::span<const EntryGroup> groups, void* (*lookup)(const char*)) {
    for (const EntryGroup& group : groups)
        for (const EntryPoint& entry : group.entries) entry.assign(lookup(entry.name));
}

void* ExportedGLUEntry(const char* name) { return ExportedEntry(GLUModule, name); }

void* ProcAddressOnly(const char* name) {
    return glXGetProcAddressARB ? reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)))
                                : nullptr;
}

void* NoEntry(const char*) { return nullptr; }

// Nothing may keep pointing into a library once it is freed.
void Unload(void*& module, std::initializer_list<std::span<const EntryGroup>> tables) {
    for (auto groups : tables) BindGroups(groups, &NoEntry);
    if (module) dlclose(module);
    module = nullptr;
}

} // namespace

void MaskFloatingPointExceptions() {
    // Non-stop mode: every floating-point exception masked, flags cleared,
    // rounding to nearest.
    std::fenv_t previous;
    std::feholdexcept(&previous);
    std::fesetround(FE_TONEAREST);
}

void* LookupGLEntry(const char* name) {
    void* address = ProcAddressOnly(name);
    return address ? address : ExportedEntry(OpenGLModule, name);
}

bool LoadGLLibraries(const char* glName, const char* gluName) {
    glXGetProcAddressARB = nullptr;
    Unload(OpenGLModule, {CoreGroups, ExtensionGroups, GLXGroups});
    Unload(GLUModule, {GLUGroups});

    OpenGLModule = dlopen(glName, RTLD_NOW | RTLD_LOCAL);
    GLUModule = dlopen(gluName, RTLD_NOW | RTLD_LOCAL);
    glXGetProcAddressARB =
        reinterpret_cast<decltype(glXGetProcAddressARB)>(ExportedEntry(OpenGLModule, "glXGetProcAddressARB"));

    if (OpenGLModule) BindGroups(GLXGroups, &LookupGLEntry);
    if (GLUModule) BindGroups(GLUGroups, &ExportedGLUEntry);
    return OpenGLModule != nullptr;
}

void BindGLEntryPoints() {
    if (!OpenGLModule) return;
    BindGroups(CoreGroups, &LookupGLEntry);
    BindGroups(ExtensionGroups, &ProcAddressOnly);
}

} // namespace glb
