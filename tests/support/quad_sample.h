// winquad's sample picture: four coloured quarters under a light band along
// the top edge, so that a picture shown upside down or mirrored is plain to
// see. Scheme 1 swaps the colours of the quarters (top left with bottom
// right, top right with bottom left), so a picture decoded anew tells itself
// from the one before.
#pragma once

#include <cstdint>
#include <span>

#include "pictures/picture.h"

namespace quadsample {

struct Rgb {
    uint8_t r, g, b;
};

// A rectangle of one colour; its edges are fractions of the picture's width
// and height, measured from the top-left corner.
struct Part {
    const char* name;
    double left, top, right, bottom;
    Rgb colour;
};

inline constexpr int schemes = 2;

// In the order they are painted, each over those before it.
std::span<const Part> parts(int scheme);

// The colour painted at (u, v), fractions of the width and height from the
// top-left corner.
Rgb colourAt(int scheme, double u, double v);

// The picture of width x height pixels, each pixel the colour at its centre.
picture::Picture draw(int width, int height, int scheme);

} // namespace quadsample
