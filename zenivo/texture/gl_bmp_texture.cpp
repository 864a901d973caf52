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

// Sides that are powers of two within the implementation's limit need no
// scaling, so the levels are the box filter's, made ahead (mipmaps.h), unless
// GLU is asked for; GLU keeps every other size and the compressed format.
bool UploadsLevelsItself(MipmapMaker Maker, bool Compressed, int32_t Width, int32_t Height) {
    if (Maker == MipmapMaker::Glu || Compressed || !IsPowerOfTwo(Width) || !IsPowerOfTwo(Height) ||
        !glb::glTexImage2D || !glb::glGetIntegerv)
        return false;
    GLint largest = 0;
    glb::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    return Width <= largest && Height <= largest;
}

} // namespace

TGLBMP::~TGLBMP() {
    ReleasePixels();
    if (TextureId != 0 && glb::glDeleteTextures) glb::glDeleteTextures(1, &TextureId);
}

void TGLBMP::CreateTexture(bool Compressed, bool Anisotropic, MipmapMaker Maker) {
    if (!Pixels) return;
    const bool levelsByHand = UploadsLevelsItself(Maker, Compressed, Width, Height);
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
        {"gluBuild2DMipmaps", !levelsByHand, glb::gluBuild2DMipmaps != nullptr},
    };
    for (const auto& entry : entries)
        if (entry.needed && !entry.bound)
            throw TextureError(std::string("cannot create the texture: the entry point ") + entry.name +
                               " is not bound");

    // A picture of the size of the texture made here before goes into that
    // texture's levels. A new texture would leave the old one's storage with
    // the GL until it has drawn past the old one, which Mesa does only at a
    // later frame: for a while each face would hold two textures.
    const bool reuse = levelsByHand && TextureId != 0 && TextureId == levelsTexture_.Name &&
                       Width == levelsTexture_.Width && Height == levelsTexture_.Height;
    if (!reuse) {
        if (TextureId != 0) glb::glDeleteTextures(1, &TextureId);
        glb::glGenTextures(1, &TextureId);
        levelsTexture_ = {};
    }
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
    GLfloat anisotropy = 1.0f; // stays 1 where the implementation lacks the extension
    if (Anisotropic) glb::glGetFloatv(MaxTextureMaxAnisotropy, &anisotropy);
    glb::glTexParameterf(GL_TEXTURE_2D, TextureMaxAnisotropy, anisotropy);
    if (!levelsByHand) {
        glb::gluBuild2DMipmaps(GL_TEXTURE_2D, Compressed ? CompressedRgbaDxt1 : GL_RGBA, Width, Height, GL_RGBA,
                               GL_UNSIGNED_BYTE, Pixels.get());
        return;
    }
    if (!Mipmaps || Mipmaps->BaseWidth() != Width || Mipmaps->BaseHeight() != Height) BuildMipmaps();
    // Smallest level first: a GL that sizes its storage from the first image
    // it is given then makes room for the whole chain at once, instead of
    // one level now and a copy of them all at the first draw.
    const auto& levels = Mipmaps->Levels();
    for (size_t i = levels.size(); i-- > 0;)
        glb::glTexImage2D(GL_TEXTURE_2D, GLint(i + 1), GL_RGBA, levels[i].Width, levels[i].Height, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, Mipmaps->Pixels(levels[i]));
    glb::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.get());
    // The GL holds its own copy now.
    if (KeepSpentChain) SpareChain = Mipmaps->TakeBytes(SpareChainBytes);
    Mipmaps.reset();
    levelsTexture_ = {TextureId, Width, Height};
}

void TGLBMP::BindTexture() {
    if (TextureId != 0 && glb::glBindTexture) glb::glBindTexture(GL_TEXTURE_2D, TextureId);
}

int ImageWidth(const TGLBMP* Image) { return Image ? Image->Width : 0; }
