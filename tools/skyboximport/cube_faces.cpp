#include "cube_faces.h"

#include <cmath>
#include <numbers>

namespace skybox {
namespace {

// The viewer's cube (half-size 1, eye at the origin, looking along +z at the
// start, with +x on its left), taken corner by corner.
const zenivo::FaceCorner& corner(int face, double s, double t)
{
    for (const zenivo::FaceCorner& c : zenivo::FaceCorners[face])
        if (c.S == s && c.T == t)
            return c;
    return zenivo::FaceCorners[face][0]; // not reached: every face has all four corners
}

// Picture right (a) and down (b) of each cross face, and its centre.
struct CrossFrame {
    Vec3 right, down, centre;
};
constexpr CrossFrame CrossFrames[6] = {
    {{0, 0, -1}, {0, -1, 0}, {+1, 0, 0}},  // +X: looking right, the back is on the right
    {{0, 0, +1}, {0, -1, 0}, {-1, 0, 0}},  // -X
    {{+1, 0, 0}, {0, 0, +1}, {0, +1, 0}},  // +Y: above the front, its bottom edge meets it
    {{+1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  // -Y: below the front, its top edge meets it
    {{+1, 0, 0}, {0, -1, 0}, {0, 0, +1}},  // +Z
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  // -Z
};

// atan2 within 1e-5 radians (a hundredth of a pixel of a 16384-wide
// panorama), several times faster than the library's.
double fastAtan2(double y, double x)
{
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (ax == 0 && ay == 0)
        return 0;
    const double r = std::min(ax, ay) / std::max(ax, ay), r2 = r * r;
    double a = r * (0.99997726 + r2 * (-0.33262347 + r2 * (0.19354346 + r2 * (-0.11643287 + r2 * (0.05265332 + r2 * -0.01172120)))));
    if (ay > ax)
        a = std::numbers::pi / 2 - a;
    if (x < 0)
        a = std::numbers::pi - a;
    return y < 0 ? -a : a;
}

double dot(Vec3 p, Vec3 q) { return p.x * q.x + p.y * q.y + p.z * q.z; }

} // namespace

FaceFrame viewerFaceFrame(int face)
{
    const zenivo::FaceCorner &o = corner(face, 0, 0), &s = corner(face, 1, 0), &t = corner(face, 0, 1);
    // The viewer's +x is on the left.
    return {{-double(o.X), double(o.Y), double(o.Z)},
            {-double(s.X - o.X), double(s.Y - o.Y), double(s.Z - o.Z)},
            {-double(t.X - o.X), double(t.Y - o.Y), double(t.Z - o.Z)}};
}

Vec3 pointOf(const FaceFrame& f, double s, double t)
{
    return {f.origin.x + s * f.along.x + t * f.up.x, f.origin.y + s * f.along.y + t * f.up.y,
            f.origin.z + s * f.along.z + t * f.up.z};
}

Vec3 viewerPixelDirection(int face, int size, double column, double row)
{
    return pointOf(viewerFaceFrame(face), (column + 0.5) / size, 1 - (row + 0.5) / size);
}

Vec3 crossFaceDirection(CubeFace face, double a, double b)
{
    const CrossFrame& f = CrossFrames[face];
    return {f.centre.x + a * f.right.x + b * f.down.x, f.centre.y + a * f.right.y + b * f.down.y,
            f.centre.z + a * f.right.z + b * f.down.z};
}

FacePoint crossFacePoint(Vec3 d)
{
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

PanoramaPoint panoramaPoint(Vec3 d)
{
    using std::numbers::pi;
    return {0.5 + fastAtan2(d.x, d.z) / (2 * pi), 0.5 - fastAtan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) / pi};
}

Vec3 panoramaDirection(double u, double v)
{
    using std::numbers::pi;
    const double longitude = (u - 0.5) * 2 * pi, latitude = (0.5 - v) * pi;
    return {std::sin(longitude) * std::cos(latitude), std::sin(latitude), std::cos(longitude) * std::cos(latitude)};
}

} // namespace skybox
