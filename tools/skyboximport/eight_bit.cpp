/*
 * Converts float images to 8-bit pictures row by row in parallel, by plain rounding or by a tone
 * curve, both through one shared row loop.
 */
#include "eight_bit.h"

#include "resample.h"

namespace skybox {
namespace {

// The picture, row by row on every core, through convert(in, out, count).
template <typename Convert>
picture::Picture byRows(const picture::FloatImage& image, const Convert& convert)
{
    picture::Picture out(image.width, image.height);
    const size_t rowValues = size_t(image.width) * 3;
    // Each row writes only its own rowValues bytes, so rows need no locking.
    parallelFor(image.height, [&](int y) {
        convert(image.rgb.data() + y * rowValues, out.rgb.data() + y * rowValues, rowValues);
    });
    return out;
}

} // namespace

picture::Picture roundAndClamp(const picture::FloatImage& image)
{
    return byRows(image, [](const float* in, uint8_t* to, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            // Adding a half makes the truncating cast round: 0.5 gives 128.0, stored as 128. The
            // range is tested before the cast, since converting an out-of-range float is
            // undefined.
            const float v = in[i] * 255.0f + 0.5f;
            // NaN compares false and lands on 0.
            to[i] = v >= 1 ? (v < 255 ? uint8_t(v) : 255) : 0;
        }
    });
}

EightBitCurve toneCurve(const hdr::ToneSettings& settings)
{
    // Settings are copied because the returned function may outlive the caller's object.
    return [settings](const picture::FloatImage& image) {
        return byRows(image, [&](const float* in, uint8_t* to, size_t count) {
            hdr::toneMapValues(in, to, count, settings);
        });
    };
}

} // namespace skybox
