#include "cube_faces.h"

#include <cmath>
#include <numbers>

namespace skybox {
namespace {

// The viewer's cube, vertex by vertex: texture (s, t) at corner (x, y, z) of
// the cube of half-size 1, in the viewer's own frame (eye at the origin,
// looking along +z at the start, with +x on its left). t = 0 is the bottom
// row of a face picture.
struct Vertex {
    double s, t, x, y, z;
};
constexpr Vertex ViewerCube[ViewerFaces][4] = {
    {{0, 0, -1, -1, -1}, {0, 1, -1, +1, -1}, {1, 1, +1, +1, -1}, {1, 0, +1, -1, -1}},
    {{1, 0, -1, -1, +1}, {1, 1, -1, +1, +1}, {0, 1, +1, +1, +1}, {0, 0, +1, -1, +1}},
    {{0, 0, +1, -1, -1}, {1, 0, -1, -1, -1}, {1, 1, -1, -1, +1}, {0, 1, +1, -1, +1}},
    {{0, 0, +1, +1, +1}, {0, 1, +1, +1, -1}, {1, 1, -1, +1, -1}, {1, 0, -1, +1, +1}},
    {{0, 0, +1, -1, -1}, {1, 0, +1, -1, +1}, {1, 1, +1, +1, +1}, {0, 1, +1, +1, -1}},
    {{0, 0, -1, -1, +1}, {0, 1, -1, +1, +1}, {1, 1, -1, +1, -1}, {1, 0, -1, -1, -1}},
};

const Vertex& corner(int face, double s, double t)
{
    for (const Vertex& v : ViewerCube[face])
        if (v.s == s && v.t == t)
            return v;
    return ViewerCube[face][0]; // not reached: every face has all four corners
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

double dot(Vec3 p, Vec3 q) { return p.x * q.x + p.y * q.y + p.z * q.z; }

} // namespace

Vec3 viewerPixelDirection(int face, int size, double column, double row)
{
    const double s = (column + 0.5) / size, t = 1 - (row + 0.5) / size;
    const Vertex &o = corner(face, 0, 0), &ds = corner(face, 1, 0), &dt = corner(face, 0, 1);
    const double x = o.x + s * (ds.x - o.x) + t * (dt.x - o.x);
    const double y = o.y + s * (ds.y - o.y) + t * (dt.y - o.y);
    const double z = o.z + s * (ds.z - o.z) + t * (dt.z - o.z);
    return {-x, y, z}; // the viewer's +x is on the left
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
    return {0.5 + std::atan2(d.x, d.z) / (2 * pi), 0.5 - std::atan2(d.y, std::hypot(d.x, d.z)) / pi};
}

Vec3 panoramaDirection(double u, double v)
{
    using std::numbers::pi;
    const double longitude = (u - 0.5) * 2 * pi, latitude = (0.5 - v) * pi;
    return {std::sin(longitude) * std::cos(latitude), std::sin(latitude), std::cos(longitude) * std::cos(latitude)};
}

} // namespace skybox
