// Turning a sky before it is resampled: the output's direction d shows the
// input's direction turn(d). Applied to the face planes, so turning costs
// nothing per pixel and a sky is resampled once, turned or not.
//
// Angles in degrees, in the frame every form agrees on (+X right, +Y up, +Z
// ahead): a positive yaw turns the view to the right (what lay to the right
// comes ahead), a positive pitch turns it up, a positive roll turns it
// clockwise (the horizon seems to fall to the left). Roll is applied first,
// then pitch, then yaw, as a camera is aimed.
#pragma once

#include <cmath>
#include <numbers>

#include "cubemap/cube_faces.h"

namespace cubemap {

struct Rotation {
    // Rows of the matrix; the identity by default.
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    Vec3 operator()(Vec3 d) const {
        return {m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z, m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
                m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z};
    }
    bool isIdentity() const {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (m[r][c] != (r == c ? 1.0 : 0.0)) return false;
        return true;
    }
};

// This one after that one: (a * b)(d) = a(b(d)).
inline Rotation operator*(const Rotation& a, const Rotation& b) {
    Rotation r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

inline Rotation rotationOf(double yawDegrees, double pitchDegrees, double rollDegrees) {
    const double k = std::numbers::pi / 180;
    const double cy = std::cos(yawDegrees * k), sy = std::sin(yawDegrees * k);
    const double cp = std::cos(pitchDegrees * k), sp = std::sin(pitchDegrees * k);
    const double cr = std::cos(rollDegrees * k), sr = std::sin(rollDegrees * k);
    const Rotation yaw{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
    const Rotation pitch{{{1, 0, 0}, {0, cp, sp}, {0, -sp, cp}}};
    const Rotation roll{{{cr, sr, 0}, {-sr, cr, 0}, {0, 0, 1}}};
    return yaw * pitch * roll;
}

// The face plane whose every point is turn of the plane f's.
inline FaceFrame turned(const FaceFrame& f, const Rotation& turn) {
    return {turn(f.origin), turn(f.along), turn(f.up)};
}

// A quarter turn about the vertical, ahead (+Z) to the right (+X): it adds
// a quarter to a panorama's u, and is exact, so that a frame turned by it
// keeps its values.
inline Vec3 quarterTurn(Vec3 d) { return {d.z, d.y, -d.x}; }
inline FaceFrame quarterTurned(FaceFrame f, int quarters) {
    for (int k = 0; k < quarters; ++k) f = {quarterTurn(f.origin), quarterTurn(f.along), quarterTurn(f.up)};
    return f;
}

} // namespace cubemap
