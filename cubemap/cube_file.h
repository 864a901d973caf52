// Cube maps and 2D tables as texture files: KTX2 and DDS, written and read
// by our own code, every mip level. How faces lie in them is on
// docs/cube-files.md.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pictures/float_image.h"
#include "pictures/picture.h"

namespace cubemap {

enum class TexelFormat {
    Rgba8Srgb,   // 8-bit sRGB-coded RGB, alpha 255
    Rgba16Float, // half floats, alpha 1
    Rgb9e5Float, // three 9-bit mantissas sharing a 5-bit exponent (KTX2 only)
    Rg16Float,   // red and green as half floats, for 2D tables (KTX2 only)
};

// A cube map (6 faces, CubeFace order = the files' order +X,-X,+Y,-Y,+Z,-Z,
// each face as it lies in the horizontal cross, top row first) or a 2D table
// (1 face), with its levels, level 0 the largest. 8-bit faces hold
// sRGB-coded values; float faces linear light. Exactly one of the two is used.
// Faces are square for cubes; a 2D table may be any width x height.
struct CubeLevels {
    std::vector<std::vector<picture::Picture>> eightBit;  // [level][face]
    std::vector<std::vector<picture::FloatImage>> linear; // [level][face]

    bool highDynamicRange() const { return !linear.empty(); }
    int levels() const { return int(highDynamicRange() ? linear.size() : eightBit.size()); }
    int faces() const;
    // Width of level 0 (its height for a cube too).
    int size() const;
    int height() const;
};

// Appends levels down to 1x1, each the 2x2 mean of the one above in linear
// light (8-bit: sRGB decode, average, encode, rounded), on every core. An odd
// side takes the mean of the texels it covers, each by how much of it lies
// under the smaller texel. Levels already there beyond the first are replaced. Throws
// picture::Error when the faces of level 0 are not all of one size.
void addMipLevels(CubeLevels& cube);
// Levels from width x height down to 1x1, each side halved (rounded down, at least 1).
int mipLevelCount(int width, int height);

struct CubeFileOptions {
    TexelFormat format = TexelFormat::Rgba8Srgb;
    int zstdLevel = 0; // KTX2 only; 0 = no supercompression, 1 to 22
    // KTX2 only, sorted by key when written. "KTXwriter" is always written:
    // the collection's name and version unless given here.
    std::vector<std::pair<std::string, std::string>> keyValues;
};

// Both throw picture::Error when the cube is malformed (no level, faces of
// different sizes, a level of the wrong size, 8-bit faces for a float format
// or the other way round), the format does not fit the file, or writing fails.
// 8-bit faces are written as Rgba8Srgb only; float faces in any float format.
void writeKtx2(std::FILE* out, const CubeLevels& cube, const CubeFileOptions& options);
// addMipLevels, then writeKtx2: the same bytes, but level 0 is written (or
// packed) while the smaller levels are made on the other cores. cube holds
// every level afterwards. Plain levels are written out of order where out
// can seek (level 0 first); a pipe, or a stream that appends, gets them in
// order, made first.
void writeKtx2WithMipLevels(std::FILE* out, CubeLevels& cube, const CubeFileOptions& options);
// Rgba8Srgb or Rgba16Float; no zstd, no key/value data.
void writeDds(std::FILE* out, const CubeLevels& cube, const CubeFileOptions& options);

// KTX2 or DDS, told apart by their first bytes; every level, as 8-bit (8-bit
// formats) or linear floats (float formats). Throws picture::Error with a
// reason naming the file. Each face is held to the collection's picture
// size rule before anything is allocated.
CubeLevels readCubeFile(const std::string& path);
// The same from bytes in memory; name is used in the reasons. accept, when
// given, is shown each level 0's face size (and the number of faces) before
// anything is allocated and may throw picture::Error to refuse it.
using CubeSizeCheck = std::function<void(int width, int height, int faces)>;
CubeLevels readCubeBytes(const std::vector<unsigned char>& bytes, const std::string& name,
                         const CubeSizeCheck& accept = {});

// Whether the file starts like a KTX2 or a DDS file, or is named .ktx2 or
// .dds and starts like no picture.
bool isCubeFile(const std::string& path);

// A KTX2 file's key/value data in file order, values without their final
// NUL. Throws picture::Error as readCubeFile does.
std::vector<std::pair<std::string, std::string>> ktx2KeyValues(const std::string& path);

} // namespace cubemap
