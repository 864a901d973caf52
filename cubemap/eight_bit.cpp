#include "cubemap/eight_bit.h"

#include "cubemap/resample.h"

namespace cubemap {

// Every face value passes here: twice the lanes where the processor has them.
__attribute__((target_clones("avx2", "default"))) void roundAndClampValues(const float* in, std::uint8_t* out,
                                                                           std::size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const float v = in[i] * 255.0f + 0.5f;
        // NaN compares false and lands on 0.
        out[i] = v >= 1 ? (v < 255 ? uint8_t(v) : 255) : 0;
    }
}

picture::Picture roundAndClamp(const picture::FloatImage& image) {
    picture::Picture out(image.width, image.height);
    const size_t rowValues = size_t(image.width) * 3;
    parallelFor(image.height, [&](int y) {
        roundAndClampValues(image.rgb.data() + y * rowValues, out.rgb.data() + y * rowValues, rowValues);
    });
    return out;
}

EightBitCurve toneCurve(const ToneSettings& settings) {
    return
        [settings](const float* in, std::uint8_t* out, std::size_t count) { toneMapValues(in, out, count, settings); };
}

} // namespace cubemap
