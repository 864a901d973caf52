/*
 * Describes each scheme as a list of rectangles in fractions of the picture, so one table serves
 * every size. Drawing asks for the colour at each pixel's centre, and that lookup walks the list.
 */
#include "quad_sample.h"

#include <stdexcept>
#include <string>

namespace quadsample {

namespace {

constexpr Rgb band{250, 250, 250};
constexpr Rgb red{200, 30, 30}, green{30, 160, 60}, blue{40, 60, 200}, yellow{230, 200, 40};

// The band must stay last: it overlaps both top quarters and shows only because later parts win.
constexpr Part layouts[schemes][5] = {
    {{"top-left", 0, 0, 0.5, 0.5, red},
     {"top-right", 0.5, 0, 1, 0.5, green},
     {"bottom-left", 0, 0.5, 0.5, 1, blue},
     {"bottom-right", 0.5, 0.5, 1, 1, yellow},
     {"band", 0, 0, 1, 0.125, band}},
    {{"top-left", 0, 0, 0.5, 0.5, yellow},
     {"top-right", 0.5, 0, 1, 0.5, blue},
     {"bottom-left", 0, 0.5, 0.5, 1, green},
     {"bottom-right", 0.5, 0.5, 1, 1, red},
     {"band", 0, 0, 1, 0.125, band}},
};

} // namespace

std::span<const Part> parts(int scheme) {
    if (scheme < 0 || scheme >= schemes) throw std::out_of_range("no colour scheme " + std::to_string(scheme));
    return layouts[scheme];
}

// Left and top edges are inclusive, right and bottom exclusive, so u = 0.5 belongs to the right
// quarter; points outside the picture stay black.
Rgb colourAt(int scheme, double u, double v) {
    Rgb colour{0, 0, 0};
    for (const Part& p : parts(scheme))
        if (u >= p.left && u < p.right && v >= p.top && v < p.bottom) colour = p.colour;
    return colour;
}

picture::Picture draw(int width, int height, int scheme) {
    picture::Picture pic(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Row 0 falls in the band only from a height of 5 up: 0.5 / 5 is 0.1, but 0.5 / 4 is
            // 0.125, already past its edge.
            const Rgb c = colourAt(scheme, (x + 0.5) / width, (y + 0.5) / height);
            pic.set(x, y, c.r, c.g, c.b);
        }
    return pic;
}

} // namespace quadsample
