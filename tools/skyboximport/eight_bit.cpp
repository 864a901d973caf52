#include "eight_bit.h"

#include "resample.h"

namespace skybox {

picture::Picture roundAndClamp(const picture::FloatImage& image)
{
    picture::Picture out(image.width, image.height);
    const size_t rowValues = size_t(image.width) * 3;
    parallelFor(image.height, [&](int y) {
        const float* in = image.rgb.data() + y * rowValues;
        uint8_t* to = out.rgb.data() + y * rowValues;
        for (size_t i = 0; i < rowValues; ++i) {
            const float v = in[i] * 255.0f + 0.5f;
            // NaN compares false and lands on 0.
            to[i] = v >= 1 ? (v < 255 ? uint8_t(v) : 255) : 0;
        }
    });
    return out;
}

} // namespace skybox
