// The numbers of the KTX2 container and of the Khronos data format
// descriptor that our writer and reader use.
#pragma once

#include <cstdint>

#include "cubemap/cube_file.h"

namespace cubemap::ktx2 {

// The writer puts these twelve bytes first in the file and the reader compares them all. The line
// ends and 0x1A among them change if the file passes through a text-mode copy, so such damage
// fails at once.
inline constexpr std::uint8_t Identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB, '\r', '\n', 0x1A, '\n'};
// 80 is the 12-byte identifier, thirteen 32-bit fields (52) and two 64-bit ones (16). A level
// entry is three 64-bit numbers.
inline constexpr std::uint32_t HeaderBytes = 80, LevelEntryBytes = 24;

inline constexpr std::uint32_t SupercompressionNone = 0, SupercompressionBasisLz = 1, SupercompressionZstd = 2,
                               SupercompressionZlib = 3;

// VkFormat numbers.
enum VkFormat : std::uint32_t {
    VkUndefined = 0,
    VkR8G8B8Unorm = 23,
    VkR8G8B8Srgb = 29,
    VkB8G8R8Unorm = 30,
    VkB8G8R8Srgb = 36,
    VkR8G8B8A8Unorm = 37,
    VkR8G8B8A8Srgb = 43,
    VkB8G8R8A8Unorm = 44,
    VkB8G8R8A8Srgb = 50,
    VkR16G16Sfloat = 83,
    VkR16G16B16A16Sfloat = 97,
    VkR32G32B32A32Sfloat = 109,
    VkE5B9G9R9UfloatPack32 = 123,
};

inline std::uint32_t vkFormatOf(TexelFormat format) {
    switch (format) {
        case TexelFormat::Rgba8Srgb: return VkR8G8B8A8Srgb;
        case TexelFormat::Rgba16Float: return VkR16G16B16A16Sfloat;
        case TexelFormat::Rgb9e5Float: return VkE5B9G9R9UfloatPack32;
        case TexelFormat::Rg16Float: return VkR16G16Sfloat;
    }
    return VkUndefined;
}

// Data format descriptor values.
inline constexpr int ColorModelRgbsda = 1, PrimariesBt709 = 1, TransferLinear = 1, TransferSrgb = 2;
// Channels fit in the low four bits, so a qualifier can be or-ed in: linear alpha is 15 | 0x10 =
// 0x1F.
inline constexpr int ChannelRed = 0, ChannelGreen = 1, ChannelBlue = 2, ChannelAlpha = 15;
inline constexpr int QualifierLinear = 0x10, QualifierExponent = 0x20, QualifierSigned = 0x40, QualifierFloat = 0x80;

} // namespace cubemap::ktx2
