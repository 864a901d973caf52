// How many pixels a picture file may claim: one rule for every reader of the
// collection (the GLUT programs' JPEG decoding, the viewer's texture loader
// and the tools' pictures). A header of a few bytes can claim 65500 x 65500
// pixels, gigabytes once decoded, and the decoders fill in data that is not
// there. Real pictures bring their data: even a flat colour costs about a
// byte of compressed data per 256 pixels. So a picture may have
//   - up to 4096 x 4096 pixels, whatever its data;
//   - beyond that, at most 256 pixels per byte of its compressed data (for
//     JPEG the entropy-coded bytes, not comments or other markers; for PNG
//     the file);
//   - never more than 2^26 pixels (8192 x 8192).
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint64_t kPicturePixelsAlways = 4096 * 4096;
inline constexpr uint64_t kPicturePixelsPerDataByte = 256;
inline constexpr uint64_t kPicturePixelsAtMost = uint64_t(1) << 26;

// The most pixels a picture with dataBytes of compressed data may have.
uint64_t mostPicturePixels(uint64_t dataBytes);

// The data bytes a picture of width x height pixels needs to be accepted:
// 0 up to 4096 x 4096; more than any file has beyond 2^26 pixels.
uint64_t pictureDataNeeded(uint64_t width, uint64_t height);

// Empty when width x height pixels are allowed for dataBytes; otherwise the
// reason, "W x H pixels is too large (at most N pixels for D bytes of
// picture data)".
std::string pictureTooLarge(uint64_t width, uint64_t height, uint64_t dataBytes);
