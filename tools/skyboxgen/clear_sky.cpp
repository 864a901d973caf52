/*
 * Computes the display colour of a clear sky, its sun and the ground below for a given direction,
 * with y pointing up. The constructor turns the sun's position and the turbidity T into
 * coefficients, zenith values and an exposure, which later calls only read. sample takes its sky
 * colours from linearSky, blends in haze, sun disc or ground while the light is still linear, and
 * encodes last.
 */
#include "clear_sky.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace skyboxgen {
namespace {

using cubemap::Vec3;
using std::numbers::pi;

constexpr double SunRadius = 0.8 * pi / 180; // larger than the real sun, to be seen on a face
constexpr double SunEdge = 0.15 * pi / 180;
constexpr double Saturation = 1.6;
constexpr double HazeHeight = 5.0 * pi / 180;
constexpr double GroundHaze = 2.5 * pi / 180;
constexpr double Ground[3] = {0.075, 0.085, 0.04}; // a plain of dry grass

Vec3 unit(Vec3 v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / n, v.y / n, v.z / n};
}

double radians(double degrees) { return degrees * pi / 180; }

// Linear light to the display's sRGB curve.
double encode(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

void xyYToLinearRgb(double x, double y, double luminance, double* rgb) {
    const double X = x / y * luminance, Y = luminance, Z = (1 - x - y) / y * luminance;
    rgb[0] = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
    rgb[1] = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
    rgb[2] = 0.0557 * X - 0.2040 * Y + 1.0570 * Z;
}

// Zenith chromaticity: rows for T^2, T and 1, columns for theta^3 ... theta^0.
double zenithChroma(const double (&m)[3][4], double turbidity, double theta) {
    const double t[3] = {turbidity * turbidity, turbidity, 1};
    const double s[4] = {theta * theta * theta, theta * theta, theta, 1};
    double sum = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) sum += t[i] * m[i][j] * s[j];
    return sum;
}

constexpr double ZenithX[3][4] = {
    {0.00166, -0.00375, 0.00209, 0}, {-0.02903, 0.06377, -0.03202, 0.00394}, {0.11693, -0.21196, 0.06052, 0.25886}};
constexpr double ZenithY[3][4] = {
    {0.00275, -0.00610, 0.00317, 0}, {-0.04214, 0.08970, -0.04153, 0.00516}, {0.15346, -0.26756, 0.06670, 0.26688}};

} // namespace

double ClearSky::Perez::operator()(double theta, double gamma) const {
    // Towards the horizon the cosine goes to 0 and b / cosTheta would grow without bound; the
    // floor of 0.01 keeps the exponent finite.
    const double cosTheta = std::max(std::cos(theta), 0.01);
    const double cosGamma = std::cos(gamma);
    return (1 + a * std::exp(b / cosTheta)) * (1 + c * std::exp(d * gamma) + e * cosGamma * cosGamma);
}

// Azimuth 0 points along +z and 90 along +x. sun_ keeps the true elevation, while sunTheta_ is at
// most 89.5 degrees: a sun at -10 lies below the horizon in sun_, but the zenith values are worked
// out as for 0.5.
ClearSky::ClearSky(SunPosition sun, double T)
    : sun_(unit({std::sin(radians(sun.azimuth)) * std::cos(radians(sun.elevation)), std::sin(radians(sun.elevation)),
                 std::cos(radians(sun.azimuth)) * std::cos(radians(sun.elevation))})),
      sunTheta_(pi / 2 - radians(std::max(sun.elevation, 0.5))),
      luminance_{0.1787 * T - 1.4630, -0.3554 * T + 0.4275, -0.0227 * T + 5.3251, 0.1206 * T - 2.5771,
                 -0.0670 * T + 0.3703},
      chromaX_{-0.0193 * T - 0.2592, -0.0665 * T + 0.0008, -0.0004 * T + 0.2125, -0.0641 * T - 0.8989,
               -0.0033 * T + 0.0452},
      chromaY_{-0.0167 * T - 0.2608, -0.0950 * T + 0.0092, -0.0079 * T + 0.2102, -0.0441 * T - 1.6537,
               -0.0109 * T + 0.0529} {
    const double chi = (4.0 / 9 - T / 120) * (pi - 2 * sunTheta_);
    zenithY_ = (4.0453 * T - 4.9710) * std::tan(chi) - 0.2155 * T + 2.4192;
    zenithX_ = zenithChroma(ZenithX, T, sunTheta_);
    zenithYChroma_ = zenithChroma(ZenithY, T, sunTheta_);
    // The zenith at 0.08 of full scale leaves room for the bright horizon and the glow.
    exposure_ = 0.08 / zenithY_;
}

void ClearSky::linearSky(Vec3 d, double* rgb) const {
    const double theta = std::acos(std::clamp(d.y, 0.0, 1.0));
    const double gamma = std::acos(std::clamp(d.x * sun_.x + d.y * sun_.y + d.z * sun_.z, -1.0, 1.0));
    // With the sun at least 0.5 degrees up, gamma equals sunTheta_ straight overhead, so all three
    // ratios are 1 there and the zenith values come out unchanged.
    const double Y = zenithY_ * luminance_(theta, gamma) / luminance_(0, sunTheta_);
    const double x = zenithX_ * chromaX_(theta, gamma) / chromaX_(0, sunTheta_);
    const double y = zenithYChroma_ * chromaY_(theta, gamma) / chromaY_(0, sunTheta_);
    xyYToLinearRgb(x, y, Y * exposure_, rgb);
    // The model's colours are right but pale on a screen beside real photographs.
    const double grey = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    // Saturation moves a channel away from grey and can drive it below 0, hence the max. The curve
    // leaves small values nearly alone, maps 1 to about 0.63 and flattens out towards 1.
    for (int c = 0; c < 3; ++c)
        rgb[c] = 1 - std::exp(-std::max(grey + Saturation * (rgb[c] - grey), 0.0)); // a soft shoulder, no hard clip
}

void ClearSky::sample(Vec3 direction, float* out) const {
    // The direction may have any length except zero, which would divide by zero in unit.
    const Vec3 d = unit(direction);
    const double elevation = std::asin(std::clamp(d.y, -1.0, 1.0));
    double sky[3], rgb[3];
    // The haze is the sky's own colour just above the horizon, whitened.
    linearSky(unit({d.x, 0.02, d.z}), sky);
    const double hazeLevel = (sky[0] + sky[1] + sky[2]) / 3;
    double haze[3];
    for (int c = 0; c < 3; ++c) haze[c] = 0.55 * sky[c] + 0.45 * hazeLevel * 1.15;
    if (elevation >= 0) {
        linearSky(d, rgb);
        // The haze takes a share of 0.6 at the horizon and 0.6 / e, about 0.22, at 5 degrees up.
        const double mist = std::exp(-elevation / HazeHeight);
        for (int c = 0; c < 3; ++c) rgb[c] += (haze[c] - rgb[c]) * mist * 0.6;
        const double fromSun = std::acos(std::clamp(d.x * sun_.x + d.y * sun_.y + d.z * sun_.z, -1.0, 1.0));
        // Full sun within 0.8 degrees of its centre, none beyond 0.95, and a linear edge between:
        // 0.875 degrees gives 0.5.
        const double disc = std::clamp((SunRadius + SunEdge - fromSun) / SunEdge, 0.0, 1.0);
        const double sunColour[3] = {1.0, 0.97, 0.88};
        for (int c = 0; c < 3; ++c) rgb[c] += (sunColour[c] - rgb[c]) * disc;
    } else {
        // The ground's light runs from 0.35 with the sun at or below the horizon to 1 with it
        // overhead; 30 degrees gives 0.675.
        const double light = 0.35 + 0.65 * std::max(sun_.y, 0.0);
        // The elevation is negative here, so the haze fades downwards: all haze at the horizon,
        // about 0.37 of it at 2.5 degrees below.
        const double mist = std::exp(elevation / GroundHaze);
        for (int c = 0; c < 3; ++c) rgb[c] = Ground[c] * light + (haze[c] - Ground[c] * light) * mist;
    }
    for (int c = 0; c < 3; ++c) out[c] = float(encode(rgb[c]));
}

} // namespace skyboxgen
