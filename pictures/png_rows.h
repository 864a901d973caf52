// The rows of a plain PNG file, decoded without libpng: the image data
// inflated in one call and unfiltered and expanded here, straight into the
// bitmap's B, G, R, X (alpha in X where the file has it), with the pixels
// libpng's expand, scale-16, grey-to-RGB, BGR and filler transforms give.
#pragma once

#include <cstddef>
#include <cstdint>

struct Bitmap32;

// File is a PNG file whose header libpng has read and accepted, its size
// within the pixel limit. True when Bitmap has taken the picture: its size
// and every row, in the one buffer that also held the inflated rows. False,
// and Bitmap untouched, when the file is anything but plain (interlaced, a
// damaged checksum, stray or out-of-place chunks, data that does not fill
// the rows exactly, a palette index beyond the palette, ...): libpng then
// decodes it and decides.
bool DecodePlainPngRows(const uint8_t* File, size_t Size, Bitmap32& Bitmap);
