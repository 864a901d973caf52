// The numbers of DDS files that our writer and reader use.
#pragma once

#include <cstdint>

namespace cubemap::dds {

inline constexpr std::uint32_t Magic = 0x20534444; // "DDS "
inline constexpr std::uint32_t HeaderBytes = 124, PixelFormatBytes = 32, Dx10Bytes = 20;

// DDS_HEADER flags
inline constexpr std::uint32_t FlagCaps = 0x1, FlagHeight = 0x2, FlagWidth = 0x4, FlagPitch = 0x8,
                               FlagPixelFormat = 0x1000, FlagMipMapCount = 0x20000, FlagLinearSize = 0x80000,
                               FlagDepth = 0x800000;
// DDS_PIXELFORMAT flags
inline constexpr std::uint32_t PixelAlpha = 0x1, PixelAlphaOnly = 0x2, PixelFourCc = 0x4, PixelRgb = 0x40,
                               PixelYuv = 0x200, PixelLuminance = 0x20000;
// Caps
inline constexpr std::uint32_t CapsComplex = 0x8, CapsTexture = 0x1000, CapsMipMap = 0x400000;
inline constexpr std::uint32_t Caps2Cubemap = 0x200, Caps2AllFaces = 0xFC00, Caps2Volume = 0x200000;

inline constexpr std::uint32_t fourCc(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16 |
           std::uint32_t(std::uint8_t(d)) << 24;
}
inline constexpr std::uint32_t FourCcDx10 = fourCc('D', 'X', '1', '0');
// The old Direct3D numbers some writers put in the fourCC for float texels.
inline constexpr std::uint32_t D3dA16B16G16R16F = 113, D3dA32B32G32R32F = 116;

// DXGI_FORMAT numbers.
enum Dxgi : std::uint32_t {
    DxgiR32G32B32A32Float = 2,
    DxgiR16G16B16A16Float = 10,
    DxgiR8G8B8A8Unorm = 28,
    DxgiR8G8B8A8UnormSrgb = 29,
    DxgiR16G16Float = 34,
    DxgiR9G9B9E5SharedExp = 67,
    DxgiB8G8R8A8Unorm = 87,
    DxgiB8G8R8X8Unorm = 88,
    DxgiB8G8R8A8UnormSrgb = 91,
    DxgiB8G8R8X8UnormSrgb = 93,
};
inline constexpr std::uint32_t DimensionTexture2d = 3, MiscTextureCube = 0x4;

} // namespace cubemap::dds
