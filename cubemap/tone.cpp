/*
 * Turns linear light into 8-bit sRGB and finds an exposure that suits a picture. LogAverage
 * gathers weighted logarithms of luminance over the pictures added to it, and automaticExposure
 * converts their mean to stops. Exposure reaches the mapping through ToneSettings; toneMapValue,
 * toneMapValues and toneMapped all end in toByte, so they agree on each value.
 */
#include "cubemap/tone.h"

#include <algorithm>
#include <cmath>

namespace cubemap {
namespace {

// Tends to 2.51 / 2.43, about 1.03, for bright input, so toByte still has to clamp the result.
double filmic(double x) { return x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14); }

// With scale 1 and the filmic curve, 0.18 becomes about 0.267, encodes to 0.553 and gives byte
// 141.
std::uint8_t toByte(float linear, double scale, Tone tone) {
    double x = linear * scale;
    if (!(x > 0)) return 0; // negatives and NaN
    if (tone == Tone::Filmic) x = filmic(x);
    x = x < 1 ? x : 1.0; // also where the curve overflowed to NaN
    return static_cast<std::uint8_t>(std::floor(srgbEncode(x) * 255 + 0.5));
}

// The weight of each row (equirectangular) or of each pixel (cube face).
double weightAt(const picture::FloatImage& image, SolidAngle weighting, int x, int y) {
    if (weighting == SolidAngle::Equirectangular) {
        // Measured at the row's centre: in a picture of 2 rows they lie at 45 degrees north and
        // south and weigh 0.71 each.
        const double latitude = M_PI / 2 - M_PI * (y + 0.5) / image.height;
        return std::cos(latitude);
    }
    // The weight falls from 1 at the middle of the face towards 3^-1.5, about 0.19, at a corner.
    const double u = 2 * (x + 0.5) / image.width - 1, v = 2 * (y + 0.5) / image.height - 1;
    return std::pow(1 + u * u + v * v, -1.5);
}

} // namespace

double srgbEncode(double x) { return x < 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }

double srgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

std::optional<Tone> parseTone(std::string_view text) {
    if (text == "filmic") return Tone::Filmic;
    if (text == "none") return Tone::None;
    return std::nullopt;
}

void LogAverage::add(const picture::FloatImage& image, SolidAngle weighting) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const float* p = image.at(x, y);
            const double luminance = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            // A single black pixel would otherwise add minus infinity and spoil the whole average.
            if (!(luminance > 0) || !std::isfinite(luminance)) continue;
            const double w = weightAt(image, weighting, x, y);
            weightedLogs_ += w * std::log(luminance);
            weights_ += w;
        }
}

std::optional<double> LogAverage::value() const {
    if (!(weights_ > 0)) return std::nullopt;
    return std::exp(weightedLogs_ / weights_);
}

double automaticExposure(const LogAverage& average) {
    const std::optional<double> value = average.value();
    // An average of 0.045 gives log2(0.18 / 0.045) = 2 stops.
    return value ? std::log2(kMiddleGrey / *value) : 0.0;
}

double automaticExposure(const picture::FloatImage& image, SolidAngle weighting) {
    LogAverage average;
    average.add(image, weighting);
    return automaticExposure(average);
}

std::uint8_t toneMapValue(float linear, const ToneSettings& settings) {
    return toByte(linear, std::exp2(settings.exposure), settings.tone);
}

void toneMapValues(const float* in, std::uint8_t* out, std::size_t count, const ToneSettings& settings) {
    const double scale = std::exp2(settings.exposure);
    for (std::size_t i = 0; i < count; ++i) out[i] = toByte(in[i], scale, settings.tone);
}

picture::Picture toneMapped(const picture::FloatImage& image, const ToneSettings& settings) {
    picture::Picture out(image.width, image.height);
    // The count is of channel values, three a pixel, not of pixels.
    toneMapValues(image.rgb.data(), out.rgb.data(), image.rgb.size(), settings);
    return out;
}

} // namespace cubemap
