#include "eight_bit.h"

#include <algorithm>
#include <cmath>

namespace skybox {

picture::Picture roundAndClamp(const picture::FloatImage& image)
{
    picture::Picture out(image.width, image.height);
    for (size_t i = 0; i < image.rgb.size(); ++i) {
        const float v = image.rgb[i] * 255.0f;
        // NaN compares false and lands on 0.
        out.rgb[i] = uint8_t(v > 0 ? std::min(std::lround(v), 255L) : 0);
    }
    return out;
}

} // namespace skybox
