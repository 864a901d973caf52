// What the current context offers: its OpenGL and GLU versions and one flag
// per name of the detection table, recomputed by every activation.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace glb {

inline bool HasGL1_0 = false;
inline bool HasGL1_1 = false;
inline bool HasGL1_2 = false;
inline bool HasGL1_3 = false;
inline bool HasGL1_4 = false;
inline bool HasGL1_5 = false;
inline bool HasGLU1_1 = false;
inline bool HasGLU1_2 = false;
inline bool HasGLU1_3 = false;

// HasGL_3DFX_multisample ... HasWIN_swap_hint: the extension names carry a
// prefix because glext.h defines most of them as macros.
#define GLB_EXTENSION(name) inline bool Has##name = false;
#include "gl_extension_names.def"
#undef GLB_EXTENSION

struct ExtensionFlag {
    const char* name;
    bool* flag;
};
extern const std::span<const ExtensionFlag> ExtensionFlags; // the 267 names, in order

// major.minor of a version text such as "1.5.2 build 17"; 0 and 0 when it
// has none.
void ParseGLVersion(std::string_view text, int& major, int& minor);

// Whether name occurs in extensions, its first occurrence not being followed
// by a letter or "_".
bool HasExtensionName(std::string_view name, std::string_view extensions);

// Sets every flag from these texts; gluVersion is empty when gluGetString is
// not bound.
void SetGLCapabilities(std::string_view glVersion, std::optional<std::string_view> gluVersion,
                       std::string_view extensions);

// Reads the versions and extensions of the current context (the GL list,
// then one blank and the GLX list) and sets every flag.
void ReadGLCapabilities();

} // namespace glb
