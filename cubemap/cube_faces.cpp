#include "cubemap/cube_faces.h"

#include <cmath>
#include <numbers>

namespace cubemap {
namespace {

// The viewer's cube (half-size 1, eye at the origin, looking along +z at the
// start, with +x on its left), taken corner by corner.
const FaceCorner& corner(int face, double s, double t) {
    for (const FaceCorner& c : FaceCorners[face])
        if (c.S == s && c.T == t) return c;
    return FaceCorners[face][0]; // not reached: every face has all four corners
}

// Picture right (a) and down (b) of each cross face, and its centre.
struct CrossFrame {
    Vec3 right, down, centre;
};
constexpr CrossFrame CrossFrames[6] = {
    {{0, 0, -1}, {0, -1, 0}, {+1, 0, 0}}, // +X: looking right, the back is on the right
    {{0, 0, +1}, {0, -1, 0}, {-1, 0, 0}}, // -X
    {{+1, 0, 0}, {0, 0, +1}, {0, +1, 0}}, // +Y: above the front, its bottom edge meets it
    {{+1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, // -Y: below the front, its top edge meets it
    {{+1, 0, 0}, {0, -1, 0}, {0, 0, +1}}, // +Z
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, // -Z
};

double dot(Vec3 p, Vec3 q) { return p.x * q.x + p.y * q.y + p.z * q.z; }

} // namespace

FaceFrame viewerFaceFrame(int face) {
    const FaceCorner &o = corner(face, 0, 0), &s = corner(face, 1, 0), &t = corner(face, 0, 1);
    // The viewer's +x is on the left.
    return {{-double(o.X), double(o.Y), double(o.Z)},
            {-double(s.X - o.X), double(s.Y - o.Y), double(s.Z - o.Z)},
            {-double(t.X - o.X), double(t.Y - o.Y), double(t.Z - o.Z)}};
}

Vec3 viewerPixelDirection(int face, int size, double column, double row) {
    return pointOf(viewerFaceFrame(face), (column + 0.5) / size, 1 - (row + 0.5) / size);
}

Vec3 crossFaceDirection(CubeFace face, double a, double b) {
    const CrossFrame& f = CrossFrames[face];
    return {f.centre.x + a * f.right.x + b * f.down.x, f.centre.y + a * f.right.y + b * f.down.y,
            f.centre.z + a * f.right.z + b * f.down.z};
}

FacePoint crossFacePoint(Vec3 d) {
    const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    CubeFace face;
    if (ax >= ay && ax >= az)
        face = d.x > 0 ? PosX : NegX;
    else if (ay >= az)
        face = d.y > 0 ? PosY : NegY;
    else
        face = d.z > 0 ? PosZ : NegZ;
    const CrossFrame& f = CrossFrames[face];
    const double depth = dot(d, f.centre);
    return {face, dot(d, f.right) / depth, dot(d, f.down) / depth};
}

Vec3 panoramaDirection(double u, double v) {
    using std::numbers::pi;
    const double longitude = (u - 0.5) * 2 * pi, latitude = (0.5 - v) * pi;
    return {std::sin(longitude) * std::cos(latitude), std::sin(latitude), std::cos(longitude) * std::cos(latitude)};
}

} // namespace cubemap
