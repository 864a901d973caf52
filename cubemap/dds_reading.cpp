// Reading DDS files: uncompressed 24- and 32-bit RGB(A)/BGR(A) by their
// masks, and the DX10 header's 8-bit and float formats below; everything
// else refused with its name.
#include <string>
#include <vector>

#include "cubemap/byte_source.h"
#include "cubemap/cube_file.h"
#include "cubemap/dds_format.h"
#include "cubemap/texels.h"

namespace cubemap {
namespace {

using namespace dds;
using texels::Kind;
using texels::Source;

// Turns an uncompressed DDS file into cube levels. readDds checks the header, then has dxgiSource
// or legacySource describe the texels as a Source: their kind, their size and where the colours
// lie. With that size it works out where each face and level starts, makes sure the file holds
// them all, and hands the levels to addLevel, largest first. Whatever is not read ends in
// ByteSource::fail, which the code counts on not to return.
std::string fourCcText(std::uint32_t code) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // The lowest byte is the first letter: 0x31545844 reads "DXT1".
        const char c = char((code >> (8 * i)) & 0xff);
        text += c >= 0x20 && c < 0x7f ? c : '?';
    }
    return text;
}

// The byte of a texel a mask picks, or -1 when it is not one whole byte.
int maskByte(std::uint32_t mask, int texelBytes) {
    // In a 4-byte texel 0x00ff0000 gives 2. The loop stops at the texel's size, so 0xff000000 in a
    // 3-byte texel gives -1, as does an empty mask.
    for (int i = 0; i < texelBytes; ++i)
        if (mask == 0xffu << (8 * i)) return i;
    return -1;
}

// For byte texels the three numbers after the size are the offsets of red, green and blue, so BGRA
// gives 2, 1, 0. Alpha gets no offset, which is why the X8 and A8 formats share a case. Float
// texels leave the offsets 0 and carry their channel count last.
Source dxgiSource(const ByteSource& in, std::uint32_t dxgi) {
    switch (dxgi) {
        case DxgiR8G8B8A8Unorm:
        case DxgiR8G8B8A8UnormSrgb: return {Kind::Bytes, 4, 0, 1, 2, 0};
        case DxgiB8G8R8A8Unorm:
        case DxgiB8G8R8A8UnormSrgb:
        case DxgiB8G8R8X8Unorm:
        case DxgiB8G8R8X8UnormSrgb: return {Kind::Bytes, 4, 2, 1, 0, 0};
        case DxgiR16G16B16A16Float: return {Kind::Half, 8, 0, 0, 0, 4};
        case DxgiR32G32B32A32Float: return {Kind::Single, 16, 0, 0, 0, 4};
        case DxgiR16G16Float: return {Kind::Half, 4, 0, 0, 0, 2};
        case DxgiR9G9B9E5SharedExp: return {Kind::SharedExponent, 4, 0, 0, 0, 3};
        default: break;
    }
    // Serves only to name the refused format: 98 lies within 97 to 99 and is reported as BC7.
    static const struct {
        std::uint32_t first, last;
        const char* name;
    } blocks[] = {{70, 72, "BC1"}, {73, 75, "BC2"},  {76, 78, "BC3"}, {79, 81, "BC4"},
                  {82, 84, "BC5"}, {94, 96, "BC6H"}, {97, 99, "BC7"}};
    for (const auto& b : blocks)
        if (dxgi >= b.first && dxgi <= b.last)
            in.fail(std::string(b.name) + " block-compressed texels (DXGI format " + std::to_string(dxgi) +
                    ") are not read");
    in.fail("DXGI format " + std::to_string(dxgi) +
            " is not read (only 8-bit RGBA/BGRA, RGBA half and 32-bit floats, RG half floats and RGB9E5)");
}

// pf points at the pixel format's own size field, so the flags are at 4, the fourCC at 8, the bit
// count at 12 and the colour masks from 16 on. A fourCC, when flagged, decides alone and the masks
// are not looked at.
Source legacySource(const ByteSource& in, const std::uint8_t* pf) {
    const std::uint32_t flags = le32(pf + 4), code = le32(pf + 8), bits = le32(pf + 12);
    if (flags & PixelFourCc) {
        if (code == D3dA16B16G16R16F) return {Kind::Half, 8, 0, 0, 0, 4};
        if (code == D3dA32B32G32R32F) return {Kind::Single, 16, 0, 0, 0, 4};
        const std::string text = fourCcText(code);
        const char* block = text == "DXT1"                                       ? "BC1"
                            : text == "DXT2" || text == "DXT3"                   ? "BC2"
                            : text == "DXT4" || text == "DXT5"                   ? "BC3"
                            : text == "ATI1" || text == "BC4U" || text == "BC4S" ? "BC4"
                            : text == "ATI2" || text == "BC5U" || text == "BC5S" ? "BC5"
                                                                                 : nullptr;
        if (block) in.fail(std::string(block) + " block-compressed texels (" + text + ") are not read");
        in.fail("texels of the fourCC \"" + text + "\" are not read");
    }
    if (!(flags & PixelRgb)) in.fail("only RGB texels are read (not luminance, alpha alone or YUV)");
    if (bits != 24 && bits != 32) in.fail(std::to_string(bits) + "-bit RGB texels are not read (24 and 32 are)");
    const int bytes = int(bits / 8);
    const int r = maskByte(le32(pf + 16), bytes), g = maskByte(le32(pf + 20), bytes),
              b = maskByte(le32(pf + 24), bytes);
    // Two channels on the same byte are refused too, so the offsets in the Source are three
    // different bytes inside the texel.
    if (r < 0 || g < 0 || b < 0 || r == g || g == b || r == b)
        in.fail("RGB masks other than one byte a channel are not read");
    return {Kind::Bytes, bytes, r, g, b, 0};
}

} // namespace

CubeLevels readDds(const ByteSource& in) {
    std::uint8_t h[4 + HeaderBytes];
    if (in.size() < sizeof h) in.fail("the file ends inside the DDS header");
    in.read(0, h, sizeof h, "the DDS header");
    if (le32(h) != Magic) in.fail("not a DDS file");
    const std::uint8_t* d = h + 4;
    if (le32(d) != HeaderBytes) in.fail("the DDS header size is " + std::to_string(le32(d)) + ", not 124");
    // Offsets count from behind the magic number, and height comes before width.
    const std::uint32_t height = le32(d + 8), width = le32(d + 12), mips = le32(d + 24);
    const std::uint8_t* pf = d + 72;
    if (le32(pf) != PixelFormatBytes) in.fail("the DDS pixel format size is " + std::to_string(le32(pf)) + ", not 32");
    const std::uint32_t caps2 = le32(d + 108);
    if (caps2 & Caps2Volume) in.fail("a volume texture is not read");
    if (width == 0 || height == 0)
        in.fail("a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");

    std::uint64_t dataStart = sizeof h;
    bool cube = caps2 & Caps2Cubemap;
    Source source{};
    // The DX10 header lies directly behind the 128 bytes read so far and moves the texels' start
    // to 148.
    if ((le32(pf + 4) & PixelFourCc) && le32(pf + 8) == FourCcDx10) {
        std::uint8_t x[Dx10Bytes];
        in.read(dataStart, x, sizeof x, "the DX10 header");
        dataStart += sizeof x;
        source = dxgiSource(in, le32(x));
        if (le32(x + 4) != DimensionTexture2d)
            in.fail("only 2D textures and cube maps are read (resource dimension " + std::to_string(le32(x + 4)) + ")");
        if (le32(x + 8) & MiscTextureCube) cube = true;
        // The array size counts whole cubes, so a single cube map has 1 here, not 6.
        if (le32(x + 12) != 1) in.fail("a texture array (array size " + std::to_string(le32(x + 12)) + ") is not read");
    } else {
        source = legacySource(in, pf);
    }
    // Asked only when caps2 itself says cube map; a cube known from the DX10 flag alone need not
    // list its faces there.
    if ((caps2 & Caps2Cubemap) && (caps2 & Caps2AllFaces) != Caps2AllFaces)
        in.fail("a cube map without all six faces is not read");
    if (cube && width != height)
        in.fail("cube faces of " + std::to_string(width) + " x " + std::to_string(height) + " pixels are not square");
    const int faces = cube ? 6 : 1;
    const std::uint64_t levels = mips == 0 ? 1 : mips;
    const std::uint64_t texel = std::uint64_t(source.bytes);
    checkCubeShape(in, std::uint64_t(faces), width, height, levels, std::uint64_t(width) * height * texel);

    // Faces one after the other, each with all its levels: where each lies.
    std::uint64_t faceBytes = 0;
    for (int l = 0; l < int(levels); ++l) faceBytes += levelSide(width, l) * levelSide(height, l) * texel;
    // Tested before any level is allocated, so a short file with a large size in its header is
    // refused without claiming that memory.
    if (!in.holds(dataStart, faceBytes * std::uint64_t(faces)))
        in.fail("the file ends inside its texels (" + std::to_string(faceBytes * std::uint64_t(faces)) +
                " bytes needed)");
    CubeLevels result;
    std::uint64_t levelOffset = 0;
    for (int l = 0; l < int(levels); ++l) {
        const std::uint64_t w = levelSide(width, l), ht = levelSide(height, l), bytes = w * ht * texel;
        std::vector<std::uint8_t> level(static_cast<std::size_t>(bytes * std::uint64_t(faces)));
        // The file keeps a level's faces faceBytes apart; here they are gathered side by side for
        // addLevel. With 4 x 4 faces of 4-byte texels and three levels, faceBytes is 64 + 16 + 4 =
        // 84, so level 1 of face 2 is read from dataStart + 168 + 64.
        for (int f = 0; f < faces; ++f)
            in.read(dataStart + faceBytes * std::uint64_t(f) + levelOffset, level.data() + bytes * std::uint64_t(f),
                    static_cast<std::size_t>(bytes), "the texels");
        addLevel(result, source, level.data(), faces, int(w), int(ht));
        levelOffset += bytes;
    }
    return result;
}

} // namespace cubemap
