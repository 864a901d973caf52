/*
 * Integrates lighting by brute force in double precision. The panorama functions visit every
 * pixel, turn it into a direction and weight its colour by the solid angle, which depends only on
 * the row and so is computed outside the column loop. The BRDF sum needs no panorama and walks its
 * own grid of light directions. Direction mapping, GGX distribution and harmonic basis come from
 * cubemap, so these sums test the integration, not those functions.
 */
#include "light_reference.h"

#include <cmath>
#include <numbers>

namespace light_reference {

namespace {

using std::numbers::pi;

// splitmix64: small, and the same numbers on every machine.
double uniform(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // Keeps the top 53 bits, as many as a double holds exactly, so the result lies in [0, 1) and
    // never reaches 1.
    return double((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
}

// Direction and exact solid angle of pixel (x, y) of a w x h panorama.
Vec3 pixelDirection(int w, int h, int x, int y) { return cubemap::panoramaDirection((x + 0.5) / w, (y + 0.5) / h); }
double pixelSolidAngle(int w, int h, int y) {
    // The latitudes of the row's edges. With h = 2, row 0 runs from pi/2 to 0, the sines differ by
    // 1, and its w pixels share 2 pi, half the sphere.
    const double top = (0.5 - double(y) / h) * pi, bottom = (0.5 - double(y + 1) / h) * pi;
    return 2 * pi / w * (std::sin(top) - std::sin(bottom));
}

} // namespace

Vec3 randomDirection(uint64_t& state) {
    // Equal steps of z cut equal areas from a sphere, so a uniform z gives no crowding at the
    // poles. z draws first, then phi; swapping them changes the sequence for a given state.
    const double z = 2 * uniform(state) - 1, phi = 2 * pi * uniform(state), r = std::sqrt(1 - z * z);
    return {r * std::cos(phi), r * std::sin(phi), z};
}

std::array<double, 3> specular(const picture::FloatImage& panorama, Vec3 n, double alpha) {
    const int w = panorama.width, h = panorama.height;
    double sum[3] = {0, 0, 0}, weights = 0;
    for (int y = 0; y < h; ++y) {
        const double area = pixelSolidAngle(w, h, y);
        for (int x = 0; x < w; ++x) {
            const Vec3 l = pixelDirection(w, h, x, y);
            const double nl = n.x * l.x + n.y * l.y + n.z * l.z;
            if (nl <= 0) continue;
            // With V = N the half vector lies midway between n and l, so the half-angle formula
            // gives n.h: nl = 0.5 (60 degrees) yields 0.866, the cosine of 30.
            const double weight = nl * cubemap::ggxDistribution(std::sqrt((1 + nl) / 2), alpha) * area;
            const float* v = panorama.at(x, y);
            for (int k = 0; k < 3; ++k) sum[k] += weight * v[k];
            weights += weight;
        }
    }
    return {sum[0] / weights, sum[1] / weights, sum[2] / weights};
}

std::array<double, 3> irradiance(const picture::FloatImage& panorama, Vec3 n) {
    const int w = panorama.width, h = panorama.height;
    double sum[3] = {0, 0, 0};
    for (int y = 0; y < h; ++y) {
        const double area = pixelSolidAngle(w, h, y);
        for (int x = 0; x < w; ++x) {
            const Vec3 d = pixelDirection(w, h, x, y);
            const double c = std::max(0.0, n.x * d.x + n.y * d.y + n.z * d.z) * area;
            const float* v = panorama.at(x, y);
            for (int k = 0; k < 3; ++k) sum[k] += c * v[k];
        }
    }
    // The cosine integrates to pi over a hemisphere, so a uniform panorama of radiance 1 gives
    // about 1.
    return {sum[0] / pi, sum[1] / pi, sum[2] / pi};
}

cubemap::ShCoefficients sh(const picture::FloatImage& panorama) {
    const int w = panorama.width, h = panorama.height;
    cubemap::ShCoefficients sum{};
    for (int y = 0; y < h; ++y) {
        const double area = pixelSolidAngle(w, h, y);
        for (int x = 0; x < w; ++x) {
            const std::array<double, 9> basis = cubemap::shBasis(pixelDirection(w, h, x, y));
            const float* v = panorama.at(x, y);
            for (int k = 0; k < 9; ++k)
                for (int c = 0; c < 3; ++c) sum[k][c] += basis[k] * area * v[c];
        }
    }
    return sum;
}

std::array<double, 2> brdf(double nv, double roughness, int steps) {
    const double alpha = roughness * roughness, k = alpha / 2;
    // The normal is the z axis, so nv must be above 0 and at most 1: it is a divisor below.
    const Vec3 v{std::sqrt(1 - nv * nv), 0, nv};
    const double dTheta = pi / 2 / steps, dPhi = pi / steps;
    const double gv = nv / (nv * (1 - k) + k);
    double scale = 0, bias = 0;
    for (int i = 0; i < steps; ++i) {
        const double theta = (i + 0.5) * dTheta, nl = std::cos(theta), area = std::sin(theta) * dTheta * dPhi;
        for (int j = 0; j < 2 * steps; ++j) {
            const double phi = (j + 0.5) * dPhi;
            const Vec3 l{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), nl};
            Vec3 h{l.x + v.x, l.y + v.y, l.z + v.z};
            const double len = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
            h = {h.x / len, h.y / len, h.z / len};
            const double vh = v.x * h.x + v.y * h.y + v.z * h.z;
            // The shadowing term for L is nl / (nl * (1 - k) + k); the nl of the cosine weight has
            // already cancelled the one in the 4 N.L N.V denominator.
            const double f = cubemap::ggxDistribution(h.z, alpha) * gv * nl / (nl * (1 - k) + k) / (4 * nv) * area;
            const double fresnel = std::pow(1 - vh, 5);
            scale += (1 - fresnel) * f;
            bias += fresnel * f;
        }
    }
    return {scale, bias};
}

} // namespace light_reference
