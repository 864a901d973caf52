// Reading the pictures a skybox is imported from, into linear floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "cubemap/eight_bit.h"
#include "cubemap/layouts.h"
#include "cubemap/resample.h"
#include "cubemap/tone.h"
#include "pictures/float_image.h"
#include "pictures/hdr.h"
#include "pictures/jpeg_bands.h"

namespace cubemap {

// A refused input, with a reason fit for the user.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct InputPicture {
    picture::FloatImage image;     // high dynamic range, or what floats() made
    EightBitImage eightBit;        // 8-bit pictures as read, until floats()
    bool highDynamicRange = false; // linear light, to be tone mapped
    std::size_t clearedPixels = 0; // pixels whose NaN, infinite or negative values became 0
    hdr::NegativeValues negatives; // those of them that held only negative values

    int width() const { return highDynamicRange || !eightBit.pixels ? image.width : eightBit.width; }
    int height() const { return highDynamicRange || !eightBit.pixels ? image.height : eightBit.height; }
    // The picture as linear floats (8-bit values / 255), made once.
    picture::FloatImage& floats();
};

// Radiance (.hdr) or OpenEXR (.exr), by the extension or the first bytes.
bool isHighDynamicRangeFile(const std::string& path);

// A high-dynamic-range picture as its linear values; else JPEG, PNG, BMP or
// TGA (by the extension, as the viewer reads faces) as its 8-bit pixels.
// Throws InputError naming the file.
//
// panoramaFaces, when given, is told an 8-bit picture's size by a reader
// that knows it before it decodes the pixels (the threaded JPEG reader), so
// the caller can make ready a panorama's faces meanwhile.
//
// formCheck, when given, is called by the high-dynamic-range readers with the
// size their header gives, before any pixel is decoded; what it throws ends
// the reading.
InputPicture readInputPicture(const std::string& path,
                              const std::function<std::optional<int>(int width, int height)>& panoramaFaces = {},
                              const std::function<void(int width, int height)>& formCheck = {});

// An 8-bit JPEG picture that can be decoded once, on a thread of its own,
// while others work on its rows (picture::JpegRowStream); nothing for any
// other file, which readInputPicture then reads. Throws InputError for a
// picture too large.
std::unique_ptr<picture::JpegRowStream> openStreamedJpeg(const std::string& path);

} // namespace cubemap
