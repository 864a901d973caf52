// Directions around the eye and where the viewer and the common skybox
// layouts put them. Every form agrees on one frame: +Z is ahead at the
// viewer's start (its Front face), +X to the right, +Y up.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cubemap/face_table.h"

namespace cubemap {

struct Vec3 {
    double x, y, z;
};

// Cube faces in the order strips and cube-map files list them.
enum CubeFace { PosX, NegX, PosY, NegY, PosZ, NegZ };

// The viewer's six faces, in its own order, with the suffix of each.
inline constexpr int ViewerFaces = FaceCount;
inline constexpr const FaceSuffixTable& LongSuffixes = LongFaceSuffixes;
inline constexpr const FaceSuffixTable& ShortSuffixes = ShortFaceSuffixes;

// What the viewer shows at pixel (column, row) of face `face`'s picture of
// size x size pixels, rows counted from the top of the picture.
Vec3 viewerPixelDirection(int face, int size, double column, double row);

// The same as a plane: the direction at (s, t) is origin + s * along + t * up,
// with s from the picture's left edge and t from its bottom edge, 0 to 1.
struct FaceFrame {
    Vec3 origin, along, up;
};
FaceFrame viewerFaceFrame(int face);
// Inline, as the renderer calls it for every pixel.
inline Vec3 pointOf(const FaceFrame& f, double s, double t) {
    return {f.origin.x + s * f.along.x + t * f.up.x, f.origin.y + s * f.along.y + t * f.up.y,
            f.origin.z + s * f.along.z + t * f.up.z};
}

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
namespace detail {
// atan2 within 1e-5 radians (a hundredth of a pixel of a 16384-wide
// panorama), several times faster than the library's; without branches, so
// that loops over many directions are vectorised. In floats too, for loops
// that need twice the lanes more than the last digits.
template <class Real>
inline Real fastAtan2(Real y, Real x) {
    const Real ax = std::fabs(x), ay = std::fabs(y), big = std::max(ax, ay);
    const Real r = std::min(ax, ay) / (big > 0 ? big : Real(1)), r2 = r * r; // 0 at the origin
    Real a =
        r *
        (Real(0.99997726) +
         r2 * (Real(-0.33262347) +
               r2 * (Real(0.19354346) + r2 * (Real(-0.11643287) + r2 * (Real(0.05265332) + r2 * Real(-0.01172120))))));
    a = ay > ax ? Real(std::numbers::pi / 2) - a : a;
    a = x < 0 ? Real(std::numbers::pi) - a : a;
    return y < 0 ? -a : a;
}
} // namespace detail

// panoramaPoint's u and v of the direction (x, y, z), in doubles or floats.
template <class Real>
inline Real panoramaU(Real x, Real z) {
    return Real(0.5) + detail::fastAtan2(x, z) / Real(2 * std::numbers::pi);
}
template <class Real>
inline Real panoramaV(Real x, Real y, Real z) {
    return Real(0.5) - detail::fastAtan2(y, std::sqrt(x * x + z * z)) / Real(std::numbers::pi);
}
inline PanoramaPoint panoramaPoint(Vec3 d) { return {panoramaU(d.x, d.z), panoramaV(d.x, d.y, d.z)}; }

Vec3 panoramaDirection(double u, double v);

} // namespace cubemap
