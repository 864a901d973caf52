// The GL part of TGLBMP: every call goes through the bound entry points, and
// none is made through one that is not bound (no GLU library, say).
#include "gl_binding.h"
#include "gl_bmp.h"

#include <string>

namespace {

// From GL_EXT_texture_filter_anisotropic and GL_EXT_texture_compression_s3tc.
constexpr GLenum TextureMaxAnisotropy = 0x84FE;
constexpr GLenum MaxTextureMaxAnisotropy = 0x84FF;
constexpr GLenum CompressedRgbaDxt1 = 0x83F1;

} // namespace

TGLBMP::~TGLBMP() {
    ReleasePixels();
    if (TextureId != 0 && glb::glDeleteTextures) glb::glDeleteTextures(1, &TextureId);
}

void TGLBMP::CreateTexture(bool Compressed, bool Anisotropic) {
    if (!Pixels) return;
    // Checked before the first call, so a missing one leaves no half-made texture.
    const struct {
        const char* name;
        bool needed, bound;
    } entries[] = {
        {"glDeleteTextures", TextureId != 0, glb::glDeleteTextures != nullptr},
        {"glGenTextures", true, glb::glGenTextures != nullptr},
        {"glBindTexture", true, glb::glBindTexture != nullptr},
        {"glTexParameteri", true, glb::glTexParameteri != nullptr},
        {"glGetFloatv", Anisotropic, glb::glGetFloatv != nullptr},
        {"glTexParameterf", true, glb::glTexParameterf != nullptr},
        {"gluBuild2DMipmaps", true, glb::gluBuild2DMipmaps != nullptr},
    };
    for (const auto& entry : entries)
        if (entry.needed && !entry.bound)
            throw TextureError(std::string("cannot create the texture: the entry point ") + entry.name +
                               " is not bound");

    if (TextureId != 0) glb::glDeleteTextures(1, &TextureId);
    glb::glGenTextures(1, &TextureId);
    glb::glBindTexture(GL_TEXTURE_2D, TextureId);
    const struct {
        GLenum name;
        uint32_t value;
    } parameters[] = {
        {GL_TEXTURE_WRAP_S, WrapS},
        {GL_TEXTURE_WRAP_T, WrapT},
        {GL_TEXTURE_MAG_FILTER, MagFilter},
        {GL_TEXTURE_MIN_FILTER, MinFilter},
    };
    for (const auto& parameter : parameters)
        glb::glTexParameteri(GL_TEXTURE_2D, parameter.name, static_cast<GLint>(parameter.value));
    GLfloat anisotropy = 1.0f;  // stays 1 where the implementation lacks the extension
    if (Anisotropic) glb::glGetFloatv(MaxTextureMaxAnisotropy, &anisotropy);
    glb::glTexParameterf(GL_TEXTURE_2D, TextureMaxAnisotropy, anisotropy);
    glb::gluBuild2DMipmaps(GL_TEXTURE_2D, Compressed ? CompressedRgbaDxt1 : GL_RGBA, Width, Height, GL_RGBA,
                           GL_UNSIGNED_BYTE, Pixels.get());
}

void TGLBMP::BindTexture() {
    if (TextureId != 0 && glb::glBindTexture) glb::glBindTexture(GL_TEXTURE_2D, TextureId);
}
