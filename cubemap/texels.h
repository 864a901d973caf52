// Faces to the texel bytes of a file format and back, for the KTX2 and DDS
// code alone (not part of the library's interface).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "cubemap/cube_file.h"

namespace cubemap::texels {

// Bytes of one texel as written.
int texelBytes(TexelFormat format);

// pixels RGB pixels as RGBA8 with alpha 255.
void encodePixels(const std::uint8_t* rgb, std::size_t pixels, std::uint8_t* out);
// pixels linear RGB pixels in a float format.
void encodePixels(const float* rgb, std::size_t pixels, TexelFormat format, std::uint8_t* out);

// How a file's texels read, for the formats we accept.
enum class Kind {
    Bytes,          // 8 bits a channel, at the byte offsets below
    Half,           // half floats, `channels` of them: R, G[, B[, A]]
    Single,         // 32-bit floats, likewise
    SharedExponent, // E5B9G9R9 in 32 bits
};
struct Source {
    Kind kind;
    int bytes;            // per texel
    int red, green, blue; // Bytes: offset of each in a texel
    int channels;         // Half, Single
    bool highDynamicRange() const { return kind != Kind::Bytes; }
};

void decodeFace(const Source& source, const std::uint8_t* in, picture::Picture& face);
void decodeFace(const Source& source, const std::uint8_t* in, picture::FloatImage& face);

} // namespace cubemap::texels

namespace cubemap::texels {

// Throws picture::Error unless the cube can be written in format to a file
// of the given kind ("KTX2", "DDS"): levels present, 1 or 6 faces, square
// faces for a cube, each level half the one above (rounded down, at least
// 1), 8-bit faces for Rgba8Srgb and float faces for the others.
void checkCube(const CubeLevels& cube, TexelFormat format, const char* fileKind);

// What addMipLevels makes its levels from: the faces of level 0, all of one
// size and of one kind. Throws picture::Error "cannot make mip levels: ...".
void checkMipSource(const CubeLevels& cube);
// The levels addMipLevels adds below level 0, level 1 first, in a cube of
// their own; cube is only read. Throws as checkMipSource does.
CubeLevels levelsBelow(const CubeLevels& cube);

// faces faces of a level from firstFace on, in format, face after face,
// encoded on every core into bytes (resized to fit).
void encodeFaces(const CubeLevels& cube, int level, int firstFace, int faces, TexelFormat format,
                 std::vector<std::uint8_t>& bytes);

// parallelFor for work of `pixels` pixels in `count` jobs: work below
// serialBelow pixels on this thread, as starting threads (and waiting for
// the last of them on a busy machine) would cost more than it does.
void forEachJob(int count, std::size_t pixels, const std::function<void(int)>& body,
                std::size_t serialBelow = std::size_t(1) << 16);

// fwrite that throws picture::Error with the system's reason.
void writeAll(std::FILE* out, const void* data, std::size_t count);
// fflush, the same way.
void flushAll(std::FILE* out);

} // namespace cubemap::texels
