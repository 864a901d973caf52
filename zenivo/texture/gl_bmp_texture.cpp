// The GL part of TGLBMP: every call goes through the bound entry points.
#include "gl_binding.h"
#include "gl_bmp.h"

namespace {

// From GL_EXT_texture_filter_anisotropic and GL_EXT_texture_compression_s3tc.
constexpr GLenum TextureMaxAnisotropy = 0x84FE;
constexpr GLenum MaxTextureMaxAnisotropy = 0x84FF;
constexpr GLenum CompressedRgbaDxt1 = 0x83F1;

} // namespace

TGLBMP::~TGLBMP() {
    ReleasePixels();
    if (TextureId != 0) glb::glDeleteTextures(1, &TextureId);
}

void TGLBMP::CreateTexture(bool Compressed, bool Anisotropic) {
    if (!Pixels) return;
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
    if (TextureId != 0) glb::glBindTexture(GL_TEXTURE_2D, TextureId);
}
