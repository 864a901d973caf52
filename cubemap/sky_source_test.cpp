/*
 * Checks rendered cube faces, panoramas and one-picture layouts against a sky that returns the
 * sampled direction as its colour. Each pixel thus tells which way it looks, and a face that is
 * swapped, mirrored or turned gives wrong numbers. The rendering tests compare pixels with
 * directions computed per pixel centre. The reordering and layout tests compare whole pixel
 * buffers exactly, since those steps must only move pixels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cubemap/layouts.h"
#include "cubemap/sky_source.h"

using namespace cubemap;
using picture::FloatImage;

namespace {

// The vector must not be zero: 0/0 would give NaN, which fails every EXPECT_NEAR.
Vec3 unitOf(Vec3 d) {
    const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x / n, d.y / n, d.z / n};
}

// A sky whose light at each direction is that direction.
class DirectionSky : public Sky {
public:
    void sample(Vec3 d, float* rgb) const override {
        const Vec3 u = unitOf(d);
        rgb[0] = float(u.x), rgb[1] = float(u.y), rgb[2] = float(u.z);
    }
};

void expectDirection(const float* rgb, Vec3 want, double tolerance, const std::string& where) {
    const Vec3 u = unitOf(want);
    EXPECT_NEAR(rgb[0], u.x, tolerance) << where;
    EXPECT_NEAR(rgb[1], u.y, tolerance) << where;
    EXPECT_NEAR(rgb[2], u.z, tolerance) << where;
}

// Maps the pixel's centre, not its corner, to -1..1: with n = 8, x = 0 gives -0.875 and x = 7
// gives 0.875.
Vec3 crossPixelDirection(int face, int n, int x, int y) {
    return crossFaceDirection(CubeFace(face), (x + 0.5) / n * 2 - 1, (y + 0.5) / n * 2 - 1);
}

} // namespace

TEST(SkySource, FacesInEitherOrderShowTheirDirections) {
    const DirectionSky sky;
    const int n = 8;
    const auto viewer = renderLinearFaces(sky, n, FaceOrder::Viewer);
    const auto cube = renderLinearFaces(sky, n, FaceOrder::Cube);
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const std::string at = std::to_string(face) + " " + std::to_string(x) + "," + std::to_string(y);
                expectDirection(viewer[face].at(x, y), viewerPixelDirection(face, n, x, y), 1e-6, "viewer " + at);
                expectDirection(cube[face].at(x, y), crossPixelDirection(face, n, x, y), 1e-6, "cube " + at);
            }
}

TEST(SkySource, ReorderingMovesPixelsExactlyAndBack) {
    std::array<picture::Picture, 6> faces;
    for (int f = 0; f < 6; ++f) {
        faces[f] = picture::Picture(5, 5);
        // 75 is 5 * 5 pixels of 3 bytes. Values wrap past 255 (face 5 ends at 274, stored as 18),
        // yet no byte repeats within a face and the faces start at different values, so a
        // misplaced pixel or face shows.
        for (int i = 0; i < 75; ++i) faces[f].rgb[i] = uint8_t(f * 40 + i);
    }
    const auto cube = reorderedFaces(faces, FaceOrder::Viewer, FaceOrder::Cube);
    // The viewer's front is +Z, upright in both: the same picture.
    EXPECT_EQ(cube[PosZ].rgb, faces[1].rgb);
    const auto back = reorderedFaces(cube, FaceOrder::Cube, FaceOrder::Viewer);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(back[f].rgb, faces[f].rgb) << f;
}

TEST(SkySource, PanoramaTurnedShowsWhatTheRotationBrings) {
    const DirectionSky sky;
    const int w = 64, h = 32;
    struct Case {
        double yaw, pitch, roll;
        Vec3 ahead; // what the panorama's centre shows
    };
    for (const Case& c :
         {Case{0, 0, 0, {0, 0, 1}}, Case{90, 0, 0, {1, 0, 0}}, Case{0, 90, 0, {0, 1, 0}}, Case{0, 0, 90, {0, 0, 1}}}) {
        const Rotation turn = rotationOf(c.yaw, c.pitch, c.roll);
        const FloatImage pano = renderLinearPanorama(sky, w, turn);
        ASSERT_EQ(pano.width, w);
        ASSERT_EQ(pano.height, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                expectDirection(pano.at(x, y), turn(panoramaDirection((x + 0.5) / w, (y + 0.5) / h)), 1e-6,
                                std::to_string(x) + "," + std::to_string(y));
        // The loop above uses turn on both sides, so it cannot notice a wrong rotation; this
        // compares it with fixed axes. The sky is sampled directly because no pixel centre lies at
        // 0.5: column 31 is at 31.5 / 64, about 0.492.
        float centre[3];
        const Vec3 d = turn(panoramaDirection(0.5, 0.5));
        sky.sample(d, centre);
        expectDirection(centre, c.ahead, 1e-9, "ahead");
    }
}

TEST(SkySource, OnePictureFormsPutEachFaceOnItsTile) {
    const DirectionSky sky;
    const int n = 4;
    const auto cube = renderLinearFaces(sky, n, FaceOrder::Cube);
    for (Layout layout : {Layout::HCross, Layout::VCross, Layout::HStrip, Layout::VStrip}) {
        const FloatImage picture = assembledForm(cube, layout);
        const CubeForm& form = *cubeFormOf(layout);
        ASSERT_EQ(picture.width, form.columns * n);
        ASSERT_EQ(picture.height, form.rows * n);
        for (const Tile& t : form.tiles) {
            // Tile positions count in faces, so column 2 starts at pixel 8. Passing halfTurn lets
            // the cut match the face as rendered.
            const FloatImage cut = cutTile(picture, t.column * n, t.row * n, n, t.halfTurn);
            EXPECT_EQ(cut.rgb, cube[t.face].rgb) << layoutName(layout) << " face " << t.face;
        }
    }
}
