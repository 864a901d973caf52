// High-dynamic-range pictures: Radiance RGBE (.hdr) and OpenEXR (.exr) into
// linear float light, for the skybox importer's resampling.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "pictures/float_image.h"

namespace hdr {

// A file we refuse, with the reason as the message (no file name: the
// caller prefixes it).
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Called with a picture's width and height once its header is read, before
// any pixel is decoded; what it throws ends the reading.
using SizeCheck = std::function<void(int width, int height)>;

// Pixels whose only invalid values were negative, and the lowest of those
// values: lossy compression leaves values a little below 0 where the light is
// 0, which become 0 without changing what is seen.
struct NegativeValues {
    std::size_t pixels = 0;
    float lowest = 0;
};

// A picture as the importer takes it: NaN, infinite and negative values
// already set to 0, and how many pixels had one.
struct HdrPicture {
    picture::FloatImage image;
    std::size_t clearedPixels = 0;
    NegativeValues negatives; // the cleared pixels whose only fault was a negative value
};

// Either format, told apart by the first bytes; throws Error.
HdrPicture readHdrPicture(const std::string& path, const SizeCheck& accept = {});

enum class HdrKind { Neither, Rgbe, Exr };
// The format the first got bytes of a file (at most 4 are looked at) begin.
HdrKind hdrKindOf(const unsigned char* first, std::size_t got);

// Sets NaN, infinite and negative values to 0 and returns the number of
// pixels that had one; throws Error when every pixel held a NaN or an
// infinity (nothing of the picture would be left). negatives, when given,
// learns which of them held nothing worse than a negative value.
std::size_t clearInvalid(picture::FloatImage& image, NegativeValues* negatives = nullptr);

// Radiance RGBE, "-Y H +X W" only, flat or new-style run-length pixels.
// Values are decoded exactly: mantissa * 2^(exponent - 136), exponent 0 is 0.
picture::FloatImage readRgbe(const std::string& path);
// The same from an open stream at its start; it must be seekable (its size
// bounds what the header may claim).
picture::FloatImage readRgbe(std::FILE* file, const SizeCheck& accept = {});

enum class RgbeLayout { RunLength, Flat };
// Writes FORMAT=32-bit_rle_rgbe, "-Y H +X W"; run-length rows where the
// format allows them (widths 8 to 32767), flat otherwise or when asked.
// Each value is rounded to the nearest 8-bit mantissa of its pixel's exponent.
// Throws Error for values that are negative, NaN or beyond RGBE's range.
void writeRgbe(const std::string& path, const picture::FloatImage& image, RgbeLayout layout = RgbeLayout::RunLength);

// OpenEXR through the OpenEXR library: scanline or tiled, half, float or
// uint channels; R, G and B (alpha and others ignored), or Y alone, read as
// grey. The picture is the display window; pixels outside the data window
// are 0. The library's own errors become Error with its text. The header is
// checked before the library reads further: each window at most 2^26
// pixels and within what the file's chunk data can hold
// (kPicturePixelsAtMost and pictureTooLarge of picture_limits.h), tiles of
// at most 2^20, and a file long enough for its table of chunk offsets. A
// chunk missing or decoding to fewer bytes than its pixels need is refused
// as incomplete.
picture::FloatImage readExr(const std::string& path);
picture::FloatImage readExr(std::FILE* file, const std::string& name);
picture::FloatImage readExr(std::FILE* file, const std::string& name, const SizeCheck& accept);

// Writes R, G and B as 32-bit float scanlines (ZIP), values as they are;
// throws Error with the library's text when the file cannot be written.
void writeExr(const std::string& path, const picture::FloatImage& image);

} // namespace hdr
