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
    // A refusal that a command-line option gets past: what() ends in
    // "; give OPTION".
    InputError(const std::string& reason, const std::string& option)
        : std::runtime_error(reason + "; give " + option), reason_(reason) {}
    // The refusal without the option, for a program that takes none.
    std::string reason() const { return reason_.empty() ? what() : reason_; }

private:
    std::string reason_;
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

// Radiance or OpenEXR by the first bytes, or, when no signature matches, by
// the extension (.hdr, .exr): the file is then refused as neither.
bool isHighDynamicRangeFile(const std::string& path);

// Is path a sky the importer reads from one file: a picture readInputPicture
// takes by its extension, a KTX2 or DDS cube map (.ktx2, .dds), or either a
// high-dynamic-range picture or a cube map by its first bytes? Whether it
// reads well is for the reading to tell.
bool isInputPictureFile(const std::string& path);

// A high-dynamic-range picture as its linear values; else JPEG, PNG, BMP or
// TGA (by the content, whatever the name says; TGA, which has no signature,
// by the extension .tga) as its 8-bit pixels.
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
