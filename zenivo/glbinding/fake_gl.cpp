// A stand-in GL (and GLU) library for the binding tests. It exports a few
// entry points; its proc-address function knows only some of them, so the
// tests can tell which way each variable was bound. Every load counts itself
// in FAKE_GL_LOADS. Built twice: the second build's proc-address function
// knows no extension.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Version = "1.1.0", Extensions, GLXExtensions, GLUVersion = "1.3";
bool NullStrings = false;
Display* CurrentDisplay = nullptr;

[[gnu::constructor]] void CountLoad() {
    const char* loads = std::getenv("FAKE_GL_LOADS");
    setenv("FAKE_GL_LOADS", std::to_string((loads ? std::atoi(loads) : 0) + 1).c_str(), 1);
}

void ProcVertex3f(GLfloat, GLfloat, GLfloat) {}
[[maybe_unused]] void ProcActiveTextureARB(GLenum) {}

struct Proc {
    const char* name;
    void (*address)();
};
const Proc Procs[] = {
    {"glVertex3f", reinterpret_cast<void (*)()>(&ProcVertex3f)},
#ifndef FAKE_GL_SECOND
    {"glActiveTextureARB", reinterpret_cast<void (*)()>(&ProcActiveTextureARB)},
#endif
};

} // namespace

extern "C" {

// Test controls.
[[gnu::visibility("default")]] void fake_gl_set_strings(const char* version, const char* extensions,
                                                        const char* glxExtensions, bool current) {
    NullStrings = !version;
    Version = version ? version : "";
    Extensions = extensions ? extensions : "";
    GLXExtensions = glxExtensions;
    CurrentDisplay = current ? reinterpret_cast<Display*>(&GLXExtensions) : nullptr;
}

void (*glXGetProcAddressARB(const GLubyte* name))() {
    for (const Proc& proc : Procs)
        if (std::strcmp(proc.name, reinterpret_cast<const char*>(name)) == 0) return proc.address;
    return nullptr;
}

void glClear(GLbitfield) {}
void glVertex3f(GLfloat, GLfloat, GLfloat) {}
void glTbufferMask3DFX(GLuint) {}

const GLubyte* glGetString(GLenum name) {
    if (NullStrings) return nullptr;
    const std::string& text = name == GL_VERSION ? Version : Extensions;
    return reinterpret_cast<const GLubyte*>(text.c_str());
}

Display* glXGetCurrentDisplay() { return CurrentDisplay; }
GLXContext glXGetCurrentContext() { return nullptr; }
const char* glXQueryExtensionsString(Display*, int) { return GLXExtensions.c_str(); }
Bool glXMakeCurrent(Display*, GLXDrawable, GLXContext) { return True; }

const GLubyte* gluGetString(GLenum) { return reinterpret_cast<const GLubyte*>(GLUVersion.c_str()); }
void gluPerspective(GLdouble, GLdouble, GLdouble, GLdouble) {}

} // extern "C"
