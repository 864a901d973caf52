// The day/night mix of one frame, handed pixel by pixel to a sink (the GL
// point stream in the program, something cheaper in tests and benchmarks).
// The blend is plain arithmetic on the CPU; GL only receives its results.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

constexpr int imageWidth = 1024;
constexpr int imageHeight = 512;
constexpr std::size_t imageBytes = std::size_t{imageWidth} * imageHeight * 3;

using RawImage = std::array<std::uint8_t, imageBytes>;

// The side of the square point that leaves no gap between neighbours when the
// picture is stretched over width x height pixels, each point at the centre of
// its pixel's cell: the larger scale, rounded up; 1 at or below the picture's
// own size.
inline int coveringPointSize(int width, int height) {
    return std::max({1, (width + imageWidth - 1) / imageWidth, (height + imageHeight - 1) / imageHeight});
}

// byte = night byte x t + day byte x s in double, t = 1 - s in single
// precision, truncated. The two products depend only on the byte value, so
// each frame computes them once per byte value, not once per pixel.
class BlendWeights {
public:
    explicit BlendWeights(float s) {
        // The slider gives [0, 1]; anything else would make the bytes undefined.
        s = s > 0.0f ? (s < 1.0f ? s : 1.0f) : 0.0f;
        const float t = 1.0f - s;
        for (int n = 0; n < 256; ++n) {
            night_[n] = n * static_cast<double>(t);
            day_[n] = n * static_cast<double>(s);
        }
    }
    std::uint8_t operator()(std::uint8_t night, std::uint8_t day) const {
        return static_cast<std::uint8_t>(night_[night] + day_[day]);
    }

private:
    double night_[256];
    double day_[256];
};

// Sink: color(r, g, b) then point(column, row) for every pixel, bottom row first.
template <class Sink>
void blendPixels(const RawImage& night, const RawImage& day, float s, Sink& sink) {
    const BlendWeights mix(s);
    const std::uint8_t* n = night.data();
    const std::uint8_t* d = day.data();
    for (int i = 0; i < imageHeight; ++i)
        for (int k = 0; k < imageWidth; ++k, n += 3, d += 3) {
            sink.color(mix(n[0], d[0]), mix(n[1], d[1]), mix(n[2], d[2]));
            sink.point(k, i);
        }
}
