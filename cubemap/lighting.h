// Image-based lighting from a sky, without GL: the sky on a cube with its
// mip chain, the specular cube prefiltered for rough surfaces, the diffuse
// irradiance, nine spherical-harmonic coefficients and the table of the
// specular reflectance's scale and bias.
//
// Cubes here are six square faces of linear light in CubeFace order, each as
// it lies in the horizontal cross, top row first (crossFaceDirection), as
// renderLinearFaces of sky_source.h makes them in FaceOrder::Cube.
#pragma once

#include <array>
#include <vector>

#include "cubemap/cube_faces.h"
#include "cubemap/resample.h"
#include "cubemap/rotation.h"
#include "pictures/float_image.h"

namespace cubemap {

using CubeFaces = std::array<FloatImage, 6>;

// The unit direction through the centre of texel (column, row) of a face of
// size x size texels.
Vec3 texelDirection(CubeFace face, int size, int column, int row);

// The exact solid angle that texel covers; the texels of a cube add up to 4 pi.
double texelSolidAngle(int size, int column, int row);

// A cube and its mip chain down to 1 x 1 texel, each texel of a level the
// solid-angle weighted mean of the four beneath it. Lookups are trilinear
// and cross face edges without seams: every level keeps its faces with a
// border of one texel taken from the neighbouring faces.
class MipCube {
public:
    // base: faces of a power-of-two size.
    explicit MipCube(const CubeFaces& base);
    int levels() const { return int(levels_.size()); }
    int size(int level) const { return levels_[level][0].width - 2; }
    // Texel (column, row) of a face of a level, three floats.
    const float* texel(int level, int face, int column, int row) const {
        return levels_[level][face].at(column + 1, row + 1);
    }
    // The faces of a level without their borders.
    CubeFaces faces(int level) const;
    // The light towards d (not zero) at level lod, between 0 and levels() - 1,
    // blended between the two nearest levels.
    void sample(Vec3 d, double lod, float* rgb) const;

private:
    void bilinear(int level, const FacePoint& p, float* rgb) const;
    std::vector<CubeFaces> levels_; // faces of size + 2 texels
};

// Perceptual roughness of specular level m of a chain of `levels`, m / (levels - 1)
// (0 for a single level); the distribution's alpha is its square.
double levelRoughness(int level, int levels);

// The specular cube for every roughness, one level per level of sky: level 0
// is the sky itself, level m the GGX prefilter for N = V = R at roughness
// levelRoughness(m): the N.L-weighted mean of the sky over GGX importance
// samples (a Hammersley set) per texel, each read from the level of sky whose
// texels match the solid angle the sample stands for, so a small bright
// light spreads smoothly instead of being hit by a few samples.
//
// A rough lobe needs more samples: each stands for a larger solid angle, and
// a bright light read that coarsely would spread over the lobe's horizon.
// A level of alpha gets max(fewest, roughest * alpha) samples; the levels of
// few texels are the rough ones, so each level costs less than the one
// before (at a base of 256 texels: 8192 samples a texel up to alpha = 1/8,
// 65536 for the roughest).
struct SpecularSamples {
    int fewest = 8192;
    int roughest = 65536;
};
int specularSamples(double alpha, const SpecularSamples& counts = {});
std::vector<CubeFaces> prefilterSpecular(const MipCube& sky, const SpecularSamples& counts = {});

// The diffuse irradiance over pi, (1/pi) times the integral of L(w) max(0, n.w)
// over the sphere, at each texel direction n of a cube of size texels, summed
// over the texels of the sky's level of at most `sourceSize` texels (its largest
// level if smaller) with their exact solid angles, normalised by the sum of its
// own weights, so that a constant sky gives that constant.
CubeFaces irradianceCube(const MipCube& sky, int size, int sourceSize = 128);

// Nine real spherical-harmonic coefficients per colour, bands 0 to 2, in the
// order Y00, Y1-1, Y10, Y11, Y2-2, Y2-1, Y20, Y21, Y22, with the basis
// functions below; c_k = sum over texels of L Y_k(d) times the texel's exact
// solid angle.
//
// The sum runs over the texels of a cube of size texels rendered from the
// sky (turned by turn, as renderLinearFaces turns it) row by row, nothing
// kept. A sharp bright disc is point-sampled at the texel centres, so the
// cube must be fine for its light to be counted closely: kShFaceSize.
using ShCoefficients = std::array<std::array<double, 3>, 9>;
std::array<double, 9> shBasis(Vec3 unitDirection);
ShCoefficients shOf(const Sky& sky, int size, const Rotation& turn = {});
inline constexpr int kShFaceSize = 1536;

// An 8-bit sky (values / 255, sRGB-coded) as linear light: each value of the
// sky it wraps decoded.
class SrgbDecodedSky : public Sky {
public:
    explicit SrgbDecodedSky(const Sky& coded) : coded_(coded) {}
    void sample(Vec3 direction, float* rgb) const override;
    void sampleRun(const FaceFrame& f, double t, int size, int first, int count, float* rgb) const override;

private:
    const Sky& coded_;
};

// The split-sum table of GGX with Smith's G (k = alpha / 2): texel (column,
// row) of a size x size table holds, for N.V = (column + 0.5) / size and
// perceptual roughness (row + 0.5) / size, the scale (first value) and the
// bias (second) of F0 in the mean specular reflectance; the third is 0.
FloatImage brdfTable(int size, int samples = 4096);

// Point i of n of the Hammersley set in the unit square.
inline std::array<double, 2> hammersley(unsigned i, unsigned n) {
    unsigned bits = i;
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return {(i + 0.5) / n, bits * 2.3283064365386963e-10};
}

// The GGX half vector for the point (u1, u2) of the unit square, around +Z.
Vec3 ggxHalfVector(double u1, double u2, double alpha);
// The GGX normal distribution D at cos(theta_h).
double ggxDistribution(double cosHalf, double alpha);

// Two unit vectors that make a right-handed frame with the unit vector n.
void tangentFrame(Vec3 n, Vec3& t, Vec3& b);

} // namespace cubemap
