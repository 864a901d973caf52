// DDS files: a header, then each face with all its levels, the largest first.
#include <cstdint>
#include <string>
#include <vector>

#include "byte_order.h"
#include "cubemap/cube_file.h"
#include "cubemap/dds_format.h"
#include "cubemap/texels.h"

namespace cubemap {

using byte_order::appendLe32;
using namespace dds;

// Writes a cube, or a single picture, with its levels as an uncompressed DDS file. The header is
// first gathered in memory as little-endian 32-bit values and written in one piece; half-float
// texels add the DX10 header to it. Then each level is converted once for all faces, and the bytes
// are written out face by face, the order the file needs.
void writeDds(std::FILE* out, const CubeLevels& cube, const CubeFileOptions& options) {
    if (options.format != TexelFormat::Rgba8Srgb && options.format != TexelFormat::Rgba16Float)
        throw picture::Error("cannot write DDS: only 8-bit sRGB and half-float texels");
    texels::checkCube(cube, options.format, "DDS");
    const bool eightBit = options.format == TexelFormat::Rgba8Srgb, isCube = cube.faces() == 6;
    const int levels = cube.levels(), texel = texels::texelBytes(options.format);

    std::vector<std::uint8_t> head;
    appendLe32(head, Magic);
    appendLe32(head, HeaderBytes);
    appendLe32(head,
               FlagCaps | FlagHeight | FlagWidth | FlagPitch | FlagPixelFormat | (levels > 1 ? FlagMipMapCount : 0));
    appendLe32(head, std::uint32_t(cube.height()));
    appendLe32(head, std::uint32_t(cube.size()));
    appendLe32(head, std::uint32_t(cube.size() * texel)); // pitch of level 0's rows
    appendLe32(head, 0);                                  // depth
    appendLe32(head, std::uint32_t(levels));
    for (int i = 0; i < 11; ++i) appendLe32(head, 0);
    // Starts 72 bytes after the magic number: seven values and the eleven zeros, 18 times 4.
    // readDds looks for it there, so nothing before it may be added or dropped.
    appendLe32(head, PixelFormatBytes);
    if (eightBit) { // the plain form every reader knows: R, G, B, A bytes by their masks
        appendLe32(head, PixelRgb | PixelAlpha);
        appendLe32(head, 0);
        appendLe32(head, 32);
        appendLe32(head, 0x000000ff), appendLe32(head, 0x0000ff00), appendLe32(head, 0x00ff0000),
            appendLe32(head, 0xff000000);
    } else {
        // This fourCC sends a reader to the DX10 header for the format, so the bit count and the
        // four masks stay 0.
        appendLe32(head, PixelFourCc);
        appendLe32(head, FourCcDx10);
        for (int i = 0; i < 5; ++i) appendLe32(head, 0);
    }
    appendLe32(head, CapsTexture | (levels > 1 || isCube ? CapsComplex : 0) | (levels > 1 ? CapsMipMap : 0));
    appendLe32(head, isCube ? Caps2Cubemap | Caps2AllFaces : 0);
    for (int i = 0; i < 3; ++i) appendLe32(head, 0); // caps3, caps4, reserved
    if (!eightBit) {
        appendLe32(head, DxgiR16G16B16A16Float);
        appendLe32(head, DimensionTexture2d);
        appendLe32(head, isCube ? MiscTextureCube : 0);
        appendLe32(head, 1); // one cube (or one picture)
        appendLe32(head, 0); // alpha mode unknown
    }
    texels::writeAll(out, head.data(), head.size());

    std::vector<std::vector<std::uint8_t>> data;
    for (int l = 0; l < levels; ++l) data.push_back(texels::levelBytes(cube, l, options.format));
    for (int f = 0; f < cube.faces(); ++f)
        for (int l = 0; l < levels; ++l) {
            // A level's buffer holds its faces one after another in equal parts: six 4 x 4 faces
            // of 4-byte texels make 384 bytes, 64 a face, so face 2 starts at 128.
            const std::size_t faceBytes = data[size_t(l)].size() / size_t(cube.faces());
            texels::writeAll(out, data[size_t(l)].data() + faceBytes * size_t(f), faceBytes);
        }
    texels::flushAll(out);
}

} // namespace cubemap
