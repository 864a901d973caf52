// TGLBMP: one picture as 32-bit pixels R, G, B, A (TexturePicture, which
// reads it) and the OpenGL texture made of it. Loading makes no GL call, and
// this header pulls in no GL header: the GL part lives in gl_bmp_texture.cpp
// alone.
#pragma once

#include <cstdint>
#include <memory>

#include "mipmaps.h"
#include "pictures/texture_picture.h"

// The GL enums the object stores (same values as the GL headers').
namespace glbmp_enum {
constexpr uint32_t Linear = 0x2601;
constexpr uint32_t Repeat = 0x2901;
constexpr uint32_t ClampToEdge = 0x812F;
} // namespace glbmp_enum

class TGLBMP : public TexturePicture {
public:
    uint32_t TextureId = 0; // 0 = no texture
    uint32_t MinFilter = glbmp_enum::Linear;
    uint32_t MagFilter = glbmp_enum::Linear;
    uint32_t WrapS = glbmp_enum::Repeat;
    uint32_t WrapT = glbmp_enum::Repeat;
    // Levels 1 and up of Pixels, made ahead of CreateTexture (which makes
    // them itself when they are missing) and spent by it.
    std::unique_ptr<MipChain> Mipmaps;
    // With KeepSpentChain set, CreateTexture leaves the spent chain's buffer
    // here instead of freeing it, for a caller to hand to another picture's
    // BuildMipmaps, which takes SpareChain (of SpareChainBytes) as MipChain
    // takes Reuse, and leaves none behind.
    bool KeepSpentChain = false;
    std::unique_ptr<uint8_t[]> SpareChain;
    size_t SpareChainBytes = 0;

    TGLBMP() = default;
    ~TGLBMP() override; // deletes the texture (when glDeleteTextures is bound)

    void SetWrapModes(uint32_t S, uint32_t T) { WrapS = S, WrapT = T; }
    // (Re)creates the mipmapped texture from Pixels and leaves it bound; Maker
    // says who makes the levels of sides that are powers of two (GLU makes
    // all others). Throws TextureError naming the first entry point it needs
    // that is not bound, before any GL call.
    void CreateTexture(bool Compressed, bool Anisotropic, MipmapMaker Maker = MipmapMaker::BoxFilter);
    // Nothing when there is no texture or glBindTexture is not bound.
    void BindTexture();
    void ReleasePixels() override { TexturePicture::ReleasePixels(), Mipmaps.reset(), SpareChain.reset(); }
    // Makes Mipmaps from Pixels when both sides are powers of two (other
    // sizes are left to GLU, which scales them first). No GL call: may run
    // on any thread that owns the object for the moment.
    void BuildMipmaps();

private:
    // The texture CreateTexture last uploaded levels of its own into, and
    // its size (all 0 when it made none or another one since).
    struct {
        uint32_t Name = 0;
        int32_t Width = 0, Height = 0;
    } levelsTexture_;
};

// Width of the object, 0 for none.
int ImageWidth(const TGLBMP* Image);
