// Version and extension detection for the current context.
#include "gl_capabilities.h"

#include "gl_binding_glx.h"

#include <charconv>

namespace glb {
namespace {

// Each line of the .def file becomes a table row: GLB_EXTENSION(X) gives {"X", &HasX}. A name
// without a matching flag variable does not compile.
#define GLB_EXTENSION(name) {#name, &Has##name},
const ExtensionFlag ExtensionTable[] = {
#include "gl_extension_names.def"
};
#undef GLB_EXTENSION

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Succeeds only if the whole text is one number that fits an int; overflow and empty text give
// false.
bool ToInt(std::string_view digits, int& value) {
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
}

// A std::string must not be built from a null pointer, so a null answer becomes an empty string.
std::string Text(const GLubyte* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// The GLX list of the current display and the current context's screen.
std::string CurrentGLXExtensions() {
    // Calls glXQueryExtensionsString unchecked further down, so the caller must have found it
    // non-null. Without a display the list is empty; without a context the screen stays 0.
    Display* display = glXGetCurrentDisplay ? glXGetCurrentDisplay() : nullptr;
    if (!display) return "";
    int screen = 0;
    if (glXQueryContext && glXGetCurrentContext && glXGetCurrentContext())
        glXQueryContext(display, glXGetCurrentContext(), GLX_SCREEN, &screen);
    const char* list = glXQueryExtensionsString(display, screen);
    return list ? list : "";
}

} // namespace

const std::span<const ExtensionFlag> ExtensionFlags = ExtensionTable;

// Reads the digits on both sides of the first dot, so "1.4.2 X" gives 1 and 4. Anything unusable
// gives 0 and 0.
void ParseGLVersion(std::string_view text, int& major, int& minor) {
    major = minor = 0;
    const std::size_t dot = text.find('.');
    // The position tests come first because they keep text[dot - 1] and text[dot + 1] within the
    // text.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size() || !IsDigit(text[dot - 1]) ||
        !IsDigit(text[dot + 1]))
        return;
    std::size_t begin = dot;
    while (begin > 0 && IsDigit(text[begin - 1])) --begin;
    std::size_t end = dot + 1;
    while (end < text.size() && IsDigit(text[end])) ++end;
    int parsedMajor = 0, parsedMinor = 0;
    if (ToInt(text.substr(begin, dot - begin), parsedMajor) &&
        ToInt(text.substr(dot + 1, end - dot - 1), parsedMinor)) {
        // Both numbers are stored together, so an overflow in one cannot leave half a version.
        major = parsedMajor;
        minor = parsedMinor;
    }
}

bool HasExtensionName(std::string_view name, std::string_view extensions) {
    const std::size_t at = extensions.find(name);
    if (at == std::string_view::npos) return false;
    const std::size_t after = at + name.size();
    if (after == extensions.size()) return true;
    // A longer name does not count: GL_EXT_texture is not matched by GL_EXT_texture_object, where
    // '_' follows.
    return !IsLetter(extensions[after]) && extensions[after] != '_';
}

void SetGLCapabilities(std::string_view glVersion, std::optional<std::string_view> gluVersion,
                       std::string_view extensions) {
    int major = 0, minor = 0;
    ParseGLVersion(glVersion, major, minor);
    bool* const versionFlags[] = {&HasGL1_1, &HasGL1_2, &HasGL1_3, &HasGL1_4, &HasGL1_5};
    HasGL1_0 = true;
    // "1.3" sets the flags for 1.1 to 1.3 and clears 1.4 and 1.5; major 2 sets all five.
    for (int n = 1; n <= 5; ++n) *versionFlags[n - 1] = major > 1 || (major == 1 && minor >= n);

    HasGLU1_1 = HasGLU1_2 = HasGLU1_3 = false;
    if (gluVersion) {
        ParseGLVersion(*gluVersion, major, minor);
        // Any GLU version text counts as 1.1, even one that cannot be parsed; no value means no
        // GLU.
        HasGLU1_1 = true;
        HasGLU1_2 = minor >= 2;
        HasGLU1_3 = minor >= 3;
    }

    // Writes false as well as true, so no flag survives from an earlier context.
    for (const ExtensionFlag& entry : ExtensionFlags) *entry.flag = HasExtensionName(entry.name, extensions);
}

void ReadGLCapabilities() {
    const std::string glVersion = glGetString ? Text(glGetString(GL_VERSION)) : "";
    std::optional<std::string> gluVersion;
    if (gluGetString) gluVersion = Text(gluGetString(GLU_VERSION));
    std::string extensions = glGetString ? Text(glGetString(GL_EXTENSIONS)) : "";
    if (OpenGLModule) {
        glXQueryExtensionsString =
            reinterpret_cast<decltype(glXQueryExtensionsString)>(LookupGLEntry("glXQueryExtensionsString"));
        // The space keeps the last GL name and the first GLX name from running together.
        if (glXQueryExtensionsString) extensions += ' ' + CurrentGLXExtensions();
    }
    SetGLCapabilities(glVersion, gluVersion, extensions);
}

} // namespace glb
