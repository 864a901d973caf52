// Directions around the eye and where the viewer and the common skybox
// layouts put them. Every form agrees on one frame: +Z is ahead at the
// viewer's start (its Front face), +X to the right, +Y up.
#pragma once

#include "face_table.h"

namespace skybox {

struct Vec3 {
    double x, y, z;
};

// Cube faces in the order strips and cube-map files list them.
enum CubeFace { PosX, NegX, PosY, NegY, PosZ, NegZ };

// The viewer's six faces, in its own order, with the suffix of each.
inline constexpr int ViewerFaces = zenivo::FaceCount;
inline constexpr const zenivo::FaceSuffixTable& LongSuffixes = zenivo::LongFaceSuffixes;
inline constexpr const zenivo::FaceSuffixTable& ShortSuffixes = zenivo::ShortFaceSuffixes;

// What the viewer shows at pixel (column, row) of face `face`'s picture of
// size x size pixels, rows counted from the top of the picture.
Vec3 viewerPixelDirection(int face, int size, double column, double row);

// The same as a plane: the direction at (s, t) is origin + s * along + t * up,
// with s from the picture's left edge and t from its bottom edge, 0 to 1.
struct FaceFrame {
    Vec3 origin, along, up;
};
FaceFrame viewerFaceFrame(int face);
Vec3 pointOf(const FaceFrame& frame, double s, double t);

// A face picture as it lies in the horizontal cross: (a, b) runs from
// (-1, -1) at its top-left corner to (1, 1) at its bottom-right corner.
Vec3 crossFaceDirection(CubeFace face, double a, double b);

struct FacePoint {
    CubeFace face;
    double a, b;
};
// The cross face that a direction (not zero) meets, and where.
FacePoint crossFacePoint(Vec3 direction);

// An equirectangular panorama: (u, v) from (0, 0) at the top-left corner to
// (1, 1) at the bottom-right; u = 1/2 looks ahead, u = 3/4 to the right.
struct PanoramaPoint {
    double u, v;
};
PanoramaPoint panoramaPoint(Vec3 direction);
Vec3 panoramaDirection(double u, double v);

} // namespace skybox
