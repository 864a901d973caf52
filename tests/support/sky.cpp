/*
 * Computes the panorama pixel by pixel: the pixel's centre gives a latitude and longitude, these
 * give a unit direction, and the direction is tested against the sun first, then the horizon.
 */
#include "sky.h"

#include <cmath>

namespace hdr {

picture::FloatImage sunnySky(int width, int height) {
    picture::FloatImage sky(width, height);
    const double sunElevation = M_PI / 6, sunRadius = 2 * M_PI / 180;
    const double sun[3] = {0, std::sin(sunElevation), std::cos(sunElevation)};
    // The pixel nearest the sun, so small pictures show it too.
    const int sunX = width / 2;
    // 30 degrees up is 60 of the 180 degrees down from the top, a third of the height: row 170 of
    // 512.
    const int sunY = static_cast<int>((M_PI / 2 - sunElevation) / M_PI * height);
    for (int y = 0; y < height; ++y) {
        const double latitude = M_PI / 2 - M_PI * (y + 0.5) / height;
        for (int x = 0; x < width; ++x) {
            const double longitude = 2 * M_PI * (x + 0.5) / width - M_PI;
            const double dir[3] = {std::cos(latitude) * std::sin(longitude), std::sin(latitude),
                                   std::cos(latitude) * std::cos(longitude)};
            // Both vectors have length 1, so this is the cosine of the angle between them, which
            // grows as the angle shrinks.
            const double cosToSun = dir[0] * sun[0] + dir[1] * sun[1] + dir[2] * sun[2];
            float* p = sky.at(x, y);
            if (cosToSun >= std::cos(sunRadius) || (x == sunX && y == sunY)) {
                p[0] = p[1] = p[2] = kSunRadiance;
            } else if (latitude >= 0) {
                // Runs from 0 at the horizon, colour (0.9, 1.0, 1.2), to 1 overhead, colour (0.2,
                // 0.5, 1.1).
                const double up = std::sin(latitude);
                p[0] = static_cast<float>(0.9 - 0.7 * up);
                p[1] = static_cast<float>(1.0 - 0.5 * up);
                p[2] = static_cast<float>(1.2 - 0.1 * up);
            } else {
                p[0] = 0.20f, p[1] = 0.15f, p[2] = 0.10f;
            }
        }
    }
    return sky;
}

} // namespace hdr
