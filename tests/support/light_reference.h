// Slow, plain sums that the lighting of a sky is checked against: no mip
// levels and no shared sample sets, many samples read straight from the sky,
// or every pixel of a panorama with its exact solid angle.
#pragma once

#include <array>
#include <cstdint>

#include "cubemap/lighting.h"

namespace light_reference {

using cubemap::Vec3;

// What the N.L-weighted mean over GGX samples around the unit normal n
// (N = V = R) converges to: the sum over the panorama's pixels of
// L max(0, n.l) D(n.h) dw over the same sum without L.
std::array<double, 3> specular(const picture::FloatImage& panorama, Vec3 n, double alpha);

// (1/pi) times the sum over the panorama's pixels of L max(0, n.w) dw.
std::array<double, 3> irradiance(const picture::FloatImage& panorama, Vec3 n);

// The spherical-harmonic coefficients of cubemap::shBasis: the exact sums
// over the panorama's pixels, each with its exact solid angle.
cubemap::ShCoefficients sh(const picture::FloatImage& panorama);

// Scale and bias of F0 at N.V = nv and perceptual roughness: the integrals of
// D G (1 - Fc) / (4 N.V) and D G Fc / (4 N.V) over the hemisphere of L, by
// the midpoint rule on a grid of `steps` polar angles and 2 * steps azimuths
// (no importance sampling), Fc = (1 - V.H)^5.
std::array<double, 2> brdf(double nv, double roughness, int steps);

// A random unit direction, uniform over the sphere.
Vec3 randomDirection(uint64_t& state);

} // namespace light_reference
