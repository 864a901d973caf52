/*
 * Computes the light tables for shading from a sky. MipCube turns six faces into a mip chain with
 * borders, from which prefilterSpecular and irradianceCube read; shOf goes to the Sky itself, and
 * brdfTable needs no sky at all. The parallel loops hand out one row of texels per job, and a job
 * writes only to its own row, so they need no locks. Sums run in double and are narrowed to float
 * when a texel is stored.
 */
#include "cubemap/lighting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cubemap/sky_source.h"
#include "cubemap/tone.h"

namespace cubemap {

namespace {

using std::numbers::pi;

double dot(Vec3 p, Vec3 q) { return p.x * q.x + p.y * q.y + p.z * q.z; }
// v must have some length: a zero vector divides 0 by 0 and gives NaN.
Vec3 normalised(Vec3 v) {
    const double n = std::sqrt(dot(v, v));
    return {v.x / n, v.y / n, v.z / n};
}
Vec3 cross(Vec3 p, Vec3 q) { return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x}; }

// Face coordinate of texel edge or centre k of size, from -1 to 1.
double faceCoordinate(double k, int size) { return 2.0 * k / size - 1.0; }

// The solid angle of the part of a face from (-1, -1)... to (a, b), up to a constant.
double cornerArea(double a, double b) { return std::atan2(a * b, std::sqrt(a * a + b * b + 1)); }

// Adding the parts in index order, after the parallel work, keeps the rounding the same however
// the jobs were scheduled.
ShCoefficients added(const std::vector<ShCoefficients>& parts) {
    ShCoefficients total{};
    for (const ShCoefficients& part : parts)
        for (int k = 0; k < 9; ++k)
            for (int c = 0; c < 3; ++c) total[k][c] += part[k][c];
    return total;
}

// n & (n - 1) clears the lowest set bit: 64 & 63 is 0, but 96 & 95 leaves 64. Zero would pass that
// test, so it is excluded first.
bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

} // namespace

Vec3 texelDirection(CubeFace face, int size, int column, int row) {
    return normalised(crossFaceDirection(face, faceCoordinate(column + 0.5, size), faceCoordinate(row + 0.5, size)));
}

// The rectangle is the area up to its far corner, less the two strips beside it, plus the corner
// taken away twice. For size 1 each term adds pi / 6, so a face has 2 pi / 3 and six faces 4 pi.
double texelSolidAngle(int size, int column, int row) {
    const double a0 = faceCoordinate(column, size), a1 = faceCoordinate(column + 1, size);
    const double b0 = faceCoordinate(row, size), b1 = faceCoordinate(row + 1, size);
    return cornerArea(a1, b1) - cornerArea(a0, b1) - cornerArea(a1, b0) + cornerArea(a0, b0);
}

// Works in two passes, since borders present during the averaging would mix texels of other faces
// into the means. All six faces must be square and as wide as base[0], whose width alone sets the
// chain.
MipCube::MipCube(const CubeFaces& base) {
    const int top = base[0].width;
    if (!isPowerOfTwo(top)) throw std::invalid_argument("cube faces must have a power-of-two size");
    std::vector<CubeFaces> plain{base};
    for (int size = top / 2; size >= 1; size /= 2) {
        // This reference points into plain, so the new level is appended only once all its faces
        // are done; push_back may move the elements.
        const CubeFaces& below = plain.back();
        CubeFaces level;
        for (int f = 0; f < 6; ++f) {
            level[f] = FloatImage::uninitialised(size, size);
            for (int row = 0; row < size; ++row)
                for (int column = 0; column < size; ++column) {
                    double sum[3] = {0, 0, 0}, weights = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            const int x = 2 * column + dx, y = 2 * row + dy;
                            // Texels near a face's corner cover less of the sphere than those at
                            // its middle, so a plain mean of four would shift the total light from
                            // level to level.
                            const double w = texelSolidAngle(2 * size, x, y);
                            const float* v = below[f].at(x, y);
                            for (int c = 0; c < 3; ++c) sum[c] += w * v[c];
                            weights += w;
                        }
                    for (int c = 0; c < 3; ++c) level[f].at(column, row)[c] = float(sum[c] / weights);
                }
        }
        plain.push_back(std::move(level));
    }
    // Each face gets a border: the texel of the neighbouring face that the
    // direction through the border texel's centre meets.
    for (const CubeFaces& level : plain) {
        const int size = level[0].width;
        CubeFaces bordered;
        for (int f = 0; f < 6; ++f) {
            bordered[f] = FloatImage::uninitialised(size + 2, size + 2);
            // Runs one texel past each edge; the + 1 below moves index -1 to column or row 0 of
            // the bordered image.
            for (int y = -1; y <= size; ++y)
                for (int x = -1; x <= size; ++x) {
                    float* out = bordered[f].at(x + 1, y + 1);
                    const float* in;
                    if (x >= 0 && x < size && y >= 0 && y < size) {
                        in = level[f].at(x, y);
                    } else {
                        // Outside the face the coordinate passes 1 in size: for size 4, x = -1
                        // gives -1.25. The direction therefore leaves face f, and crossFacePoint
                        // finds the face it meets instead.
                        const FacePoint p = crossFacePoint(crossFaceDirection(
                            CubeFace(f), faceCoordinate(x + 0.5, size), faceCoordinate(y + 0.5, size)));
                        // A coordinate of exactly 1 would give index size, one too many, so it is
                        // clamped to the last texel.
                        const int px = std::clamp(int(std::floor((p.a + 1) / 2 * size)), 0, size - 1);
                        const int py = std::clamp(int(std::floor((p.b + 1) / 2 * size)), 0, size - 1);
                        in = level[p.face].at(px, py);
                    }
                    std::copy(in, in + 3, out);
                }
        }
        levels_.push_back(std::move(bordered));
    }
}

CubeFaces MipCube::faces(int level) const {
    const int s = size(level);
    CubeFaces out;
    for (int f = 0; f < 6; ++f) {
        out[f] = FloatImage::uninitialised(s, s);
        for (int row = 0; row < s; ++row) {
            // Starts at the first texel inside the border and copies s texels, which leaves out
            // the border at both ends.
            const float* from = texel(level, f, 0, row);
            std::copy(from, from + 3 * s, out[f].at(0, row));
        }
    }
    return out;
}

// The bilinear light at p on a level. As a + t (b - a), so that equal
// neighbours give exactly their value.
void MipCube::bilinear(int level, const FacePoint& p, float* rgb) const {
    const int s = size(level);
    const FloatImage& face = levels_[level][p.face];
    // Pixel units of the bordered face, texel centres at whole numbers.
    const float x = float((p.a + 1) / 2 * s + 0.5), y = float((p.b + 1) / 2 * s + 0.5);
    // With x0 at most s, the right neighbour x0 + 1 is at most s + 1, the border column. At p.a =
    // -1, x is 0.5, so the result lies halfway between the border texel and the first texel of the
    // face.
    const int x0 = std::clamp(int(x), 0, s), y0 = std::clamp(int(y), 0, s);
    const float fx = std::clamp(x - float(x0), 0.0f, 1.0f), fy = std::clamp(y - float(y0), 0.0f, 1.0f);
    const float *a = face.at(x0, y0), *c = face.at(x0, y0 + 1);
    for (int k = 0; k < 3; ++k) {
        const float top = a[k] + fx * (a[k + 3] - a[k]), bottom = c[k] + fx * (c[k + 3] - c[k]);
        rgb[k] = top + fy * (bottom - top);
    }
}

void MipCube::sample(Vec3 d, double lod, float* rgb) const {
    lod = std::clamp(lod, 0.0, double(levels() - 1));
    const int low = int(lod);
    const float upper = float(lod - low);
    // Face coordinates do not depend on the level's size, so one point serves both lookups.
    const FacePoint p = crossFacePoint(d);
    bilinear(low, p, rgb);
    // At lod 2.25 the result is level 2 plus a quarter of the way to level 3. A whole lod skips
    // the second lookup, and the last level has none above it to blend with.
    if (upper > 0 && low + 1 < levels()) {
        float above[3];
        bilinear(low + 1, p, above);
        for (int k = 0; k < 3; ++k) rgb[k] += upper * (above[k] - rgb[k]);
    }
}

double levelRoughness(int level, int levels) { return levels > 1 ? double(level) / (levels - 1) : 0.0; }

// Maps u2 to the polar angle by inverting the distribution's cumulative form: u2 = 0 gives the
// pole, and a small alpha keeps most points near it. At alpha = 1 the cosine is simply sqrt(1 -
// u2). The max keeps rounding from putting a negative number under the root.
Vec3 ggxHalfVector(double u1, double u2, double alpha) {
    const double phi = 2 * pi * u1;
    const double cosTheta = std::sqrt((1 - u2) / (1 + (alpha * alpha - 1) * u2));
    const double sinTheta = std::sqrt(std::max(0.0, 1 - cosTheta * cosTheta));
    return {sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
}

// At the pole this is 1 / (pi alpha^2), so alpha must be above 0. prefilterSpecular keeps to that
// by starting at level 1.
double ggxDistribution(double cosHalf, double alpha) {
    const double a2 = alpha * alpha, d = cosHalf * cosHalf * (a2 - 1) + 1;
    return a2 / (pi * d * d);
}

void tangentFrame(Vec3 n, Vec3& t, Vec3& b) {
    // Close to +Y or -Y the cross product with Y shrinks towards zero and could not be normalised
    // well, so X takes over there.
    const Vec3 up = std::fabs(n.y) < 0.999 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    t = normalised(cross(up, n));
    // Needs no normalising, as n and t are unit vectors at right angles.
    b = cross(n, t);
}

int specularSamples(double alpha, const SpecularSamples& counts) {
    return std::max(counts.fewest, int(std::ceil(counts.roughest * alpha)));
}

std::vector<CubeFaces> prefilterSpecular(const MipCube& sky, const SpecularSamples& counts) {
    const int levels = sky.levels(), top = sky.size(0);
    // Level 0 has roughness 0, a mirror, so it is copied without sampling.
    std::vector<CubeFaces> out{sky.faces(0)};
    // The mean solid angle of a base texel, the measure for choosing a level below.
    const double texelAngle = 4 * pi / (6.0 * top * top);
    struct Lobe {
        Vec3 l;        // around +Z
        double weight; // N.L
        double lod;    // the level of sky whose texels match its solid angle
    };
    for (int m = 1; m < levels; ++m) {
        const double r = levelRoughness(m, levels), alpha = r * r;
        const int samples = specularSamples(alpha, counts);
        // N = V, so every texel of the level uses the same samples, turned.
        std::vector<Lobe> lobe;
        double weights = 0;
        for (int i = 0; i < samples; ++i) {
            const auto [u1, u2] = hammersley(unsigned(i), unsigned(samples));
            const Vec3 h = ggxHalfVector(u1, u2, alpha);
            // V = +Z mirrored about h, 2 (V.h) h - V, where V.h is just h.z.
            const Vec3 l{2 * h.z * h.x, 2 * h.z * h.y, 2 * h.z * h.z - 1};
            if (l.z <= 0) continue;
            const double pdf = ggxDistribution(h.z, alpha) / 4; // of L, as N.H = V.H
            // Each level up quadruples a texel's solid angle, so half the log2 of the ratio is the
            // matching level: a ratio of 16 gives 2, and 2.5 with the half level added.
            const double sampleAngle = 1.0 / (samples * pdf);
            // Half a level up from the match: neighbouring samples overlap a
            // little and the sum stays smooth; more would spread a bright
            // light too far, over the horizon of the lobe.
            lobe.push_back({l, l.z, std::max(0.0, 0.5 * std::log2(sampleAngle / texelAngle) + 0.5)});
            // Sample 0 has u2 = 0 and so points along N with weight 1, which keeps this sum above
            // zero.
            weights += l.z;
        }
        const int size = sky.size(m);
        CubeFaces level;
        for (FloatImage& face : level) face = FloatImage::uninitialised(size, size);
        // Jobs count rows through all six faces: at size 8, job 19 is row 3 of face 2. The lobe is
        // shared and only read.
        parallelFor(6 * size, [&](int job) {
            const int face = job / size, row = job % size;
            for (int column = 0; column < size; ++column) {
                const Vec3 n = texelDirection(CubeFace(face), size, column, row);
                Vec3 t, b;
                tangentFrame(n, t, b);
                double sum[3] = {0, 0, 0};
                for (const Lobe& s : lobe) {
                    // Turns the sample from the frame around +Z into the one around n: x goes
                    // along t, y along b and z along n.
                    const Vec3 d{t.x * s.l.x + b.x * s.l.y + n.x * s.l.z, t.y * s.l.x + b.y * s.l.y + n.y * s.l.z,
                                 t.z * s.l.x + b.z * s.l.y + n.z * s.l.z};
                    float v[3];
                    sky.sample(d, s.lod, v);
                    for (int c = 0; c < 3; ++c) sum[c] += s.weight * v[c];
                }
                for (int c = 0; c < 3; ++c) level[face].at(column, row)[c] = float(sum[c] / weights);
            }
        });
        out.push_back(std::move(level));
    }
    return out;
}

CubeFaces irradianceCube(const MipCube& sky, int size, int sourceSize) {
    // Walks down the chain to the first level no larger than sourceSize. From a base of 512 with
    // sourceSize 128 it passes 512 and 256 and stops at level 2.
    int source = 0;
    while (source + 1 < sky.levels() && sky.size(source) > sourceSize) ++source;
    const int s = sky.size(source);
    // The source texels as plain arrays, so the inner loop vectorises.
    const std::size_t count = std::size_t(6) * s * s;
    std::vector<double> dx(count), dy(count), dz(count), r(count), g(count), bl(count), area(count);
    for (int f = 0; f < 6; ++f)
        for (int row = 0; row < s; ++row)
            for (int column = 0; column < s; ++column) {
                const std::size_t i = (std::size_t(f) * s + row) * s + column;
                const Vec3 d = texelDirection(CubeFace(f), s, column, row);
                const double w = texelSolidAngle(s, column, row);
                const float* v = sky.texel(source, f, column, row);
                dx[i] = d.x, dy[i] = d.y, dz[i] = d.z, area[i] = w;
                // Light is multiplied by the solid angle once here, not again for every output
                // texel.
                r[i] = w * v[0], g[i] = w * v[1], bl[i] = w * v[2];
            }
    CubeFaces out;
    for (FloatImage& face : out) face = FloatImage::uninitialised(size, size);
    parallelFor(6 * size, [&](int job) {
        const int face = job / size, row = job % size;
        for (int column = 0; column < size; ++column) {
            const Vec3 n = texelDirection(CubeFace(face), size, column, row);
            double sr = 0, sg = 0, sb = 0, weights = 0;
            // Every output texel visits every source texel, so the cost is the product of both
            // counts: for size 32 and a source of 128, 6144 times 98304 steps.
            for (std::size_t i = 0; i < count; ++i) {
                // Directions behind n are clamped to 0, not skipped, which keeps the loop free of
                // branches.
                const double c = std::max(0.0, n.x * dx[i] + n.y * dy[i] + n.z * dz[i]);
                sr += c * r[i], sg += c * g[i], sb += c * bl[i], weights += c * area[i];
            }
            float* o = out[face].at(column, row);
            o[0] = float(sr / weights), o[1] = float(sg / weights), o[2] = float(sb / weights);
        }
    });
    return out;
}

// d must have unit length, because the polynomials, such as 3 z^2 - 1, are harmonics only on the
// unit sphere.
std::array<double, 9> shBasis(Vec3 d) {
    const double k0 = 0.5 / std::sqrt(pi), k1 = std::sqrt(3.0) * k0, k2 = std::sqrt(15.0) * k0,
                 k20 = std::sqrt(5.0) * k0 / 2, k22 = k2 / 2;
    return {k0,
            k1 * d.y,
            k1 * d.z,
            k1 * d.x,
            k2 * d.x * d.y,
            k2 * d.y * d.z,
            k20 * (3 * d.z * d.z - 1),
            k2 * d.x * d.z,
            k22 * (d.x * d.x - d.y * d.y)};
}

ShCoefficients shOf(const Sky& sky, int size, const Rotation& turn) {
    std::vector<ShCoefficients> rows(6 * size);
    parallelFor(6 * size, [&](int job) {
        const int face = job / size, row = job % size;
        // A row at a time, as the renderer reads a sky: the faster way for a panorama.
        std::vector<float> light(std::size_t(size) * 3);
        // t grows upwards while rows count downwards: at size 4, row 0 reads t = 0.875. Only the
        // frame used for reading is turned; the basis below takes the unturned direction, so the
        // coefficients belong to the turned cube.
        sky.sampleRun(turned(crossFaceFrame(CubeFace(face)), turn), 1 - (row + 0.5) / size, size, 0, size,
                      light.data());
        ShCoefficients& sum = rows[job] = {};
        for (int column = 0; column < size; ++column) {
            const std::array<double, 9> y = shBasis(texelDirection(CubeFace(face), size, column, row));
            const double w = texelSolidAngle(size, column, row);
            const float* v = &light[std::size_t(column) * 3];
            for (int k = 0; k < 9; ++k)
                for (int c = 0; c < 3; ++c) sum[k][c] += y[k] * w * v[c];
        }
    });
    return added(rows);
}

namespace {
void decode(float* rgb, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) rgb[i] = float(srgbDecode(rgb[i]));
}
} // namespace

// The wrapped sky fills rgb first and the values are then decoded in place, so any blending it
// does works on coded values. It is held by reference and must outlive this object.
void SrgbDecodedSky::sample(Vec3 direction, float* rgb) const {
    coded_.sample(direction, rgb);
    decode(rgb, 3);
}

void SrgbDecodedSky::sampleRun(const FaceFrame& f, double t, int size, int first, int count, float* rgb) const {
    coded_.sampleRun(f, t, size, first, count, rgb);
    decode(rgb, std::size_t(count) * 3);
}

FloatImage brdfTable(int size, int samples) {
    FloatImage table(size, size);
    parallelFor(size, [&](int row) {
        const double roughness = (row + 0.5) / size, alpha = roughness * roughness, k = alpha / 2;
        for (int column = 0; column < size; ++column) {
            // Texel centres keep nv strictly between 0 and 1, so the division by nv below is
            // defined.
            const double nv = (column + 0.5) / size;
            // The distribution is the same all around N, so V can lie in the xz plane.
            const Vec3 v{std::sqrt(1 - nv * nv), 0, nv};
            const double gv = nv / (nv * (1 - k) + k);
            double scale = 0, bias = 0;
            for (int i = 0; i < samples; ++i) {
                const auto [u1, u2] = hammersley(unsigned(i), unsigned(samples));
                const Vec3 h = ggxHalfVector(u1, u2, alpha);
                // nl is the z of V mirrored about h, 2 (V.h) h - V; the other two components are
                // not needed.
                const double vh = dot(v, h), nl = 2 * vh * h.z - nv;
                if (nl <= 0 || vh <= 0) continue;
                const double gl = nl / (nl * (1 - k) + k);
                // The reflectance D F G / (4 nl nv), times nl and divided by the density D h.z /
                // (4 vh), leaves this: D cancels out.
                const double visible = gv * gl * vh / (h.z * nv), fresnel = std::pow(1 - vh, 5);
                // Schlick's F = F0 (1 - f) + f splits the sum into a part that F0 scales and a
                // part it does not.
                scale += (1 - fresnel) * visible;
                bias += fresnel * visible;
            }
            float* o = table.at(column, row);
            // Divides by all samples, also those skipped, since a direction below the surface
            // counts as zero reflectance. prefilterSpecular differs: it divides by the weights it
            // kept.
            o[0] = float(scale / samples), o[1] = float(bias / samples), o[2] = 0;
        }
    });
    return table;
}

} // namespace cubemap
