// The skybox cube as data: the order of the six faces, the suffixes their
// pictures carry in the two naming schemes, and where each face's texture
// corners lie. The viewer draws its cube from it; skyboximport writes faces
// that fit it. No GL here.
#pragma once

#include <array>
#include <string_view>

namespace cubemap {

inline constexpr int FaceCount = 6;
using FaceSuffixTable = std::array<std::string_view, FaceCount>;

// Face i: 0 back (z = -Z), 1 front (z = +Z), 2 floor, 3 ceiling,
// 4 left (x = +X), 5 right (x = -X).
inline constexpr FaceSuffixTable LongFaceSuffixes{"_Back", "_Front", "_Base", "_Top", "_Left", "_Right"};
inline constexpr FaceSuffixTable ShortFaceSuffixes{"_bk", "_ft", "_dn", "_up", "_lf", "_rt"};

// The face whose picture lists a skybox and picks its naming scheme.
inline constexpr int FrontFace = 1;

// Texture coordinates (S, T) at a corner of the cube, given by the signs of
// its half extents.
struct FaceCorner {
    float S, T;
    int X, Y, Z;
};

// Seen from the eye at the origin every picture stands upright; t = 0 is the
// picture's bottom row. Corners in the order the quad is drawn.
inline constexpr FaceCorner FaceCorners[FaceCount][4] = {
    {{0, 0, -1, -1, -1}, {0, 1, -1, +1, -1}, {1, 1, +1, +1, -1}, {1, 0, +1, -1, -1}},
    {{1, 0, -1, -1, +1}, {1, 1, -1, +1, +1}, {0, 1, +1, +1, +1}, {0, 0, +1, -1, +1}},
    {{0, 0, +1, -1, -1}, {1, 0, -1, -1, -1}, {1, 1, -1, -1, +1}, {0, 1, +1, -1, +1}},
    {{0, 0, +1, +1, +1}, {0, 1, +1, +1, -1}, {1, 1, -1, +1, -1}, {1, 0, -1, +1, +1}},
    {{0, 0, +1, -1, -1}, {1, 0, +1, -1, +1}, {1, 1, +1, +1, +1}, {0, 1, +1, +1, -1}},
    {{0, 0, -1, -1, +1}, {0, 1, -1, +1, +1}, {1, 1, -1, +1, -1}, {1, 0, -1, -1, -1}},
};

// Half the edge of the cube the viewer draws; the eye sits at its centre.
inline constexpr float SkyboxHalfSize = 50000;

} // namespace cubemap
