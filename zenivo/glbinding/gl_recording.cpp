#include "gl_recording.h"

#include <sstream>

#include "gl_binding.h"

namespace glb {

unsigned NextListName = 1;

namespace {

unsigned nextTexture = 1;

// Values are joined with commas in stream format, so enums appear as decimal numbers: a viewport
// call reads "glViewport(0,0,640,480)".
template <typename... Args>
void Log(const char* name, Args... args) {
    std::ostringstream out;
    out << name << "(";
    // Empty before the first argument and a comma after it; a call without arguments never reads
    // it.
    [[maybe_unused]] const char* sep = "";
    ((out << sep << args, sep = ","), ...);
    out << ")";
    RecordedGLCalls().push_back(out.str());
}

} // namespace

std::vector<std::string>& RecordedGLCalls() {
    // Built on first use, so the log exists whichever file's initialisers ask for it first.
    static std::vector<std::string> calls;
    return calls;
}

void InstallRecordingGL() {
    RecordedGLCalls().clear();
    NextListName = 1;
    nextTexture = 1;
    glb::glBegin = [](GLenum mode) { Log("glBegin", mode); };
    glb::glBindTexture = [](GLenum target, GLuint name) { Log("glBindTexture", target, name); };
    glb::glCallList = [](GLuint list) { Log("glCallList", list); };
    glb::glClear = [](GLbitfield mask) { Log("glClear", mask); };
    // Only the first name is logged, whatever n is, so names must point to at least one element.
    glb::glDeleteTextures = [](GLsizei n, const GLuint* names) { Log("glDeleteTextures", n, names[0]); };
    // GLboolean is a character type; without the cast the stream would write a raw byte instead of
    // 0 or 1.
    glb::glDepthMask = [](GLboolean flag) { Log("glDepthMask", int(flag)); };
    glb::glEnable = [](GLenum cap) { Log("glEnable", cap); };
    glb::glEnd = [] { Log("glEnd"); };
    glb::glEndList = [] { Log("glEndList"); };
    glb::glGenLists = [](GLsizei n) -> GLuint {
        Log("glGenLists", n);
        // A zero stays zero, so calls keep failing until a test sets another value or reinstalls.
        return NextListName ? NextListName++ : 0;
    };
    glb::glGenTextures = [](GLsizei n, GLuint* names) {
        Log("glGenTextures", n);
        // Just after installation, n = 3 yields 1, 2 and 3, and the next call starts at 4.
        for (GLsizei i = 0; i < n; ++i) names[i] = nextTexture++;
    };
    glb::glGetFloatv = [](GLenum name, GLfloat* value) {
        Log("glGetFloatv", name);
        *value = 1;
    };
    glb::glGetIntegerv = [](GLenum name, GLint* value) {
        Log("glGetIntegerv", name);
        *value = 4096;
    };
    glb::glGetString = [](GLenum name) -> const GLubyte* {
        Log("glGetString", name);
        return reinterpret_cast<const GLubyte*>("1.4 Recording");
    };
    glb::glLoadIdentity = [] { Log("glLoadIdentity"); };
    glb::glMatrixMode = [](GLenum mode) { Log("glMatrixMode", mode); };
    glb::glNewList = [](GLuint list, GLenum mode) { Log("glNewList", list, mode); };
    glb::glRotatef = [](GLfloat a, GLfloat x, GLfloat y, GLfloat z) { Log("glRotatef", a, x, y, z); };
    glb::glTexCoord2f = [](GLfloat s, GLfloat t) { Log("glTexCoord2f", s, t); };
    glb::glTexParameterf = [](GLenum t, GLenum p, GLfloat v) { Log("glTexParameterf", t, p, v); };
    glb::glTexParameteri = [](GLenum t, GLenum p, GLint v) { Log("glTexParameteri", t, p, v); };
    glb::glVertex3f = [](GLfloat x, GLfloat y, GLfloat z) { Log("glVertex3f", x, y, z); };
    glb::glViewport = [](GLint x, GLint y, GLsizei w, GLsizei h) { Log("glViewport", x, y, w, h); };
    // The pixel format, type and data pointer stay out of the log; the zero result is GLU's
    // success code.
    glb::gluBuild2DMipmaps = [](GLenum target, GLint format, GLsizei w, GLsizei h, GLenum, GLenum,
                                const void*) -> GLint {
        Log("gluBuild2DMipmaps", target, format, w, h);
        return 0;
    };
    glb::gluPerspective = [](GLdouble fov, GLdouble aspect, GLdouble nearPlane, GLdouble farPlane) {
        Log("gluPerspective", fov, aspect, nearPlane, farPlane);
    };
}

} // namespace glb
