#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "cubemap/lighting.h"
#include "cubemap/sky_source.h"
#include "light_reference.h"
#include "sky.h"

using namespace cubemap;
using std::numbers::pi;

namespace {

// Light given by a formula of the direction.
template <class F>
struct FormulaSky : Sky {
    F formula;
    explicit FormulaSky(F f) : formula(f) {}
    void sample(Vec3 d, float* rgb) const override {
        const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const std::array<double, 3> v = formula(Vec3{d.x / n, d.y / n, d.z / n});
        for (int c = 0; c < 3; ++c) rgb[c] = float(v[c]);
    }
};

FloatImage flat(int w, int h, float r, float g, float b) {
    FloatImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.at(x, y)[0] = r, image.at(x, y)[1] = g, image.at(x, y)[2] = b;
    return image;
}

double relative(double value, double reference) { return std::fabs(value - reference) / std::fabs(reference); }

} // namespace

TEST(CubeTexels, SolidAnglesCoverTheSphereAndDirectionsMeetTheirTexel) {
    for (int size : {1, 2, 5, 64}) {
        double total = 0;
        for (int row = 0; row < size; ++row)
            for (int column = 0; column < size; ++column) total += 6 * texelSolidAngle(size, column, row);
        EXPECT_NEAR(total, 4 * pi, 1e-12) << size;
    }
    for (int f = 0; f < 6; ++f) {
        const Vec3 d = texelDirection(CubeFace(f), 8, 1, 6);
        EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1, 1e-12);
        const FacePoint p = crossFacePoint(d);
        EXPECT_EQ(p.face, f);
        EXPECT_NEAR(p.a, 2 * 1.5 / 8 - 1, 1e-12);
        EXPECT_NEAR(p.b, 2 * 6.5 / 8 - 1, 1e-12);
    }
}

TEST(MipCube, LookupsCrossFaceEdgesAndKeepEveryLevelsMean) {
    // A smooth sky: lookups anywhere, edges and corners too, stay near it.
    const auto formula = [](Vec3 d) { return std::array<double, 3>{1 + 0.5 * d.x, 1 + 0.5 * d.y, 1 + 0.5 * d.z}; };
    const MipCube cube(renderLinearFaces(FormulaSky(formula), 32, FaceOrder::Cube));
    ASSERT_EQ(cube.levels(), 6);
    uint64_t seed = 7;
    for (int i = 0; i < 500; ++i) {
        const Vec3 d = light_reference::randomDirection(seed);
        float v[3];
        cube.sample(d, 0, v);
        const std::array<double, 3> want = formula(d);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(v[c], want[c], 0.01) << d.x << " " << d.y << " " << d.z;
    }
    // The mean light over the sphere is the same at every level.
    for (int level = 0; level < cube.levels(); ++level) {
        double sum = 0;
        const int s = cube.size(level);
        for (int f = 0; f < 6; ++f)
            for (int row = 0; row < s; ++row)
                for (int column = 0; column < s; ++column)
                    sum += cube.texel(level, f, column, row)[0] * texelSolidAngle(s, column, row);
        EXPECT_NEAR(sum / (4 * pi), 1.0, 1e-6) << level;
    }
}

TEST(ConstantSky, GivesItsLightAtEveryLevelIrradianceTexelAndInY00) {
    const float light[3] = {0.75f, 2.5f, 1024.0f};
    const PanoramaSky sky(flat(64, 32, light[0], light[1], light[2]), 16);
    const MipCube cube(renderLinearFaces(sky, 16, FaceOrder::Cube));
    const std::vector<CubeFaces> specular = prefilterSpecular(cube, {256, 1024});
    ASSERT_EQ(specular.size(), 5u);
    std::vector<CubeFaces> all = specular;
    all.push_back(irradianceCube(cube, 8));
    for (const CubeFaces& level : all)
        for (const FloatImage& face : level)
            // Within float rounding of the panorama lookups' weights, which
            // sum to 1 only so far; the half floats of the files are exact.
            for (int i = 0; i < face.width * face.height * 3; ++i)
                ASSERT_NEAR(face.rgb[i], light[i % 3], 1e-6 * light[i % 3]) << i;
    const ShCoefficients sh = shOf(sky, 16);
    for (int c = 0; c < 3; ++c) {
        // c00 = L 4 pi Y00 = L sqrt(4 pi); the others vanish, within the
        // float rounding of the sky's lookups.
        EXPECT_NEAR(sh[0][c], light[c] * std::sqrt(4 * pi), 1e-7 * light[c]);
        EXPECT_NEAR(sh[0][c] * shBasis({0, 0, 1})[0], light[c], 1e-7 * light[c]);
        for (int k = 1; k < 9; ++k) EXPECT_NEAR(sh[k][c], 0, 1e-7 * light[c]) << k;
    }
}

TEST(HalfBrightSky, IrradianceIsTheCosineStepAndShTheHemisphere) {
    // Light 1 above the horizon, 0 below: (1/pi) times the integral of the
    // cosine over the lit half is (1 + cos theta) / 2, theta from straight up.
    const FormulaSky sky([](Vec3 d) { return std::array<double, 3>{d.y > 0 ? 1.0 : 0.0, d.y > 0 ? 2.0 : 0.0, 0}; });
    const MipCube cube(renderLinearFaces(sky, 64, FaceOrder::Cube));
    const CubeFaces irradiance = irradianceCube(cube, 8);
    for (int f = 0; f < 6; ++f)
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) {
                const double want = (1 + texelDirection(CubeFace(f), 8, column, row).y) / 2;
                const float* v = irradiance[f].at(column, row);
                EXPECT_NEAR(v[0], want, std::max(0.002, 0.01 * want)) << f << " " << column << " " << row;
                EXPECT_NEAR(v[1], 2 * want, std::max(0.004, 0.02 * want));
            }
    // Over the upper half: Y00 gives 2 pi Y00 = sqrt(pi), Y1-1 (y) gives pi
    // sqrt(3) / (2 sqrt(pi)); the rest are odd or average to 0 there.
    const ShCoefficients sh = shOf(sky, 64);
    const double want[9] = {std::sqrt(pi), pi * std::sqrt(3.0) / (2 * std::sqrt(pi)), 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(sh[k][0], want[k], 1e-3 * want[0]) << k;
}

TEST(SphericalHarmonics, OfASkyMadeOfTheBasisAreItsWeightsTurnedAsAsked) {
    const double weights[9] = {3.0, 0.5, -0.7, 0.2, 0.4, -0.3, 0.25, 0.1, -0.6};
    // The sky holds the weighted basis at back(d); turned by turn, where
    // back(turn(d)) = d, its sums are the weights.
    const Rotation turn = rotationOf(40, -25, 10);
    Rotation back;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) back.m[i][j] = turn.m[j][i];
    for (const Rotation& r : {Rotation{}, turn}) {
        const bool turned = !r.isIdentity();
        const FormulaSky sky([&](Vec3 d) {
            const std::array<double, 9> y = shBasis(turned ? back(d) : d);
            double v = 0;
            for (int k = 0; k < 9; ++k) v += weights[k] * y[k];
            return std::array<double, 3>{v, 2 * v, 1};
        });
        const ShCoefficients sh = shOf(sky, 64, r);
        for (int k = 0; k < 9; ++k) {
            EXPECT_NEAR(sh[k][0], weights[k], 1e-3 * std::fabs(weights[k])) << k << " " << turned;
            EXPECT_NEAR(sh[k][1], 2 * weights[k], 2e-3 * std::fabs(weights[k])) << k;
            EXPECT_NEAR(sh[k][2], k ? 0 : std::sqrt(4 * pi), 1e-6) << k;
        }
    }
}

// The sky of a small bright sun, against plain sums over it.
class SunnySky : public ::testing::Test {
protected:
    static constexpr int Size = 64;
    const FloatImage panorama = hdr::sunnySky(1024, 512);
    const MipCube cube{renderLinearFaces(PanoramaSky(panorama, Size), Size, FaceOrder::Cube)};
};

TEST_F(SunnySky, SpecularLevelsMatchTheReference) {
    const std::vector<CubeFaces> specular = prefilterSpecular(cube);
    ASSERT_EQ(int(specular.size()), cube.levels());
    uint64_t seed = 11;
    // Texels in random directions, and the texel the sun's centre lies in
    // with its neighbour.
    for (int m = 1; m < cube.levels(); ++m) {
        const int s = cube.size(m);
        const double alpha = std::pow(levelRoughness(m, cube.levels()), 2);
        double sum = 0, worst = 0;
        const int count = 24;
        for (int i = 0; i < count; ++i) {
            const Vec3 sun{0, std::sin(pi / 6), std::cos(pi / 6)};
            const FacePoint p = i < 2 ? crossFacePoint(sun) : crossFacePoint(light_reference::randomDirection(seed));
            const int column = std::clamp(int((p.a + 1) / 2 * s) + (i == 1), 0, s - 1);
            const int row = std::clamp(int((p.b + 1) / 2 * s), 0, s - 1);
            const Vec3 n = texelDirection(p.face, s, column, row);
            const std::array<double, 3> want = light_reference::specular(panorama, n, alpha);
            const float* got = specular[m][p.face].at(column, row);
            for (int c = 0; c < 3; ++c) {
                const double e = relative(got[c], want[c]);
                sum += e / 3, worst = std::max(worst, e);
            }
        }
        EXPECT_LE(sum / count, 0.02) << "level " << m;
        EXPECT_LE(worst, 0.10) << "level " << m;
    }
}

TEST_F(SunnySky, IrradianceAndShMatchTheExactSums) {
    const CubeFaces irradiance = irradianceCube(cube, 8);
    uint64_t seed = 3;
    for (int i = 0; i < 24; ++i) {
        const FacePoint p = crossFacePoint(light_reference::randomDirection(seed));
        const int column = std::clamp(int((p.a + 1) * 4), 0, 7), row = std::clamp(int((p.b + 1) * 4), 0, 7);
        const std::array<double, 3> want =
            light_reference::irradiance(panorama, texelDirection(p.face, 8, column, row));
        for (int c = 0; c < 3; ++c) EXPECT_LE(relative(irradiance[p.face].at(column, row)[c], want[c]), 0.01);
    }
    // Within a thousandth of the exact sums over the panorama's pixels.
    const ShCoefficients want = light_reference::sh(panorama), got = shOf(PanoramaSky(panorama, Size), kShFaceSize);
    for (int k = 0; k < 9; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[k][c], want[k][c], 1e-3 * want[0][c]) << k << " " << c;
}

TEST(BrdfTable, MatchesTheHemisphereIntegralAndTheMirrorLimit) {
    const int size = 32;
    const FloatImage table = brdfTable(size);
    for (int row : {9, 16, 24, 31})
        for (int column : {0, 3, 12, 31}) {
            const std::array<double, 2> want = light_reference::brdf((column + 0.5) / size, (row + 0.5) / size, 1200);
            EXPECT_NEAR(table.at(column, row)[0], want[0], 0.005) << column << " " << row;
            EXPECT_NEAR(table.at(column, row)[1], want[1], 0.005) << column << " " << row;
        }
    // Nearly a mirror: all light comes back, the bias is Schlick's (1 - N.V)^5.
    for (int column : {2, 10, 31}) {
        const double nv = (column + 0.5) / size;
        EXPECT_NEAR(table.at(column, 0)[0] + table.at(column, 0)[1], 1, 0.01) << column;
        EXPECT_NEAR(table.at(column, 0)[1], std::pow(1 - nv, 5), 0.01) << column;
    }
}
