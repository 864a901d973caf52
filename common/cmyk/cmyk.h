// CMYK samples as libjpeg hands them out, to R, G, B: shared by the JPEG
// decoding of the GLUT programs and the skybox viewer's JPEG picture.
#pragma once

#include <cstdint>

struct CmykAsRgb {
    uint8_t r, g, b;
};

// Files with an APP14 marker store the inks inverted (255 = no ink), others plain.
constexpr CmykAsRgb cmykToRgb(unsigned c, unsigned m, unsigned y, unsigned k, bool inverted) {
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    return {static_cast<uint8_t>(c * k / 255), static_cast<uint8_t>(m * k / 255), static_cast<uint8_t>(y * k / 255)};
}
