// From linear float light to 8-bit sRGB pictures: exposure, a tone curve,
// the sRGB encoding, per channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pictures/float_image.h"
#include "pictures/picture.h"

namespace cubemap {

enum class Tone {
    Filmic, // the fitted filmic curve x (2.51 x + 0.03) / (x (2.43 x + 0.59) + 0.14)
    None,   // only clamped to [0, 1], for pictures graded elsewhere
};

// "filmic" or "none"; nothing for any other text.
std::optional<Tone> parseTone(std::string_view text);

// How much of the sphere of directions a pixel covers, for averaging.
enum class SolidAngle {
    Equirectangular, // each row by the cosine of its latitude
    CubeFace,        // the pixel at (u, v) in [-1, 1]^2 by (1 + u^2 + v^2)^(-3/2)
};

// The log-average luminance (Y = 0.2126 R + 0.7152 G + 0.0722 B) of one or
// more pictures, over the pixels whose Y is finite and positive, each
// weighted by its solid angle: exp(sum w ln Y / sum w). Add the six faces of
// a cube one by one to average the whole sky.
class LogAverage {
public:
    void add(const picture::FloatImage& image, SolidAngle weighting);
    // Nothing when no pixel had a finite positive luminance.
    std::optional<double> value() const;

private:
    double weightedLogs_ = 0;
    double weights_ = 0;
};

inline constexpr double kMiddleGrey = 0.18;
// The exposures the importer takes, given or automatic: -40 to 40 EV.
inline constexpr double kLargestExposure = 40;

// The exposure in EV (stops) that brings the log-average to 0.18; 0 for a
// picture with no light at all.
double automaticExposure(const LogAverage& average);
double automaticExposure(const picture::FloatImage& image, SolidAngle weighting);

struct ToneSettings {
    double exposure = 0; // EV: values are multiplied by 2^exposure
    Tone tone = Tone::Filmic;
};

// The sRGB transfer function, linear light 0 to 1 to its code 0 to 1, and back.
double srgbEncode(double linear);
double srgbDecode(double code);

// One channel value: exposure, the curve (or only the clamp), sRGB,
// rounded to the nearest 8-bit value. NaN gives 0.
std::uint8_t toneMapValue(float linear, const ToneSettings& settings);

// count values at once, the same way, from in to out.
void toneMapValues(const float* in, std::uint8_t* out, std::size_t count, const ToneSettings& settings);

// The whole picture, same size, top row first.
picture::Picture toneMapped(const picture::FloatImage& image, const ToneSettings& settings);

} // namespace cubemap
