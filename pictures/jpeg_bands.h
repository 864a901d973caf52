// A large JPEG panorama decoded on every core. Decoding one picture is a
// single thread's work in libjpeg; here each thread decodes a band of rows of
// its own, skipping to it first: the data before its band is still
// entropy-decoded (no thread can start in the middle of it), but neither
// transformed nor turned into pixels, so the thread of the last band does
// about two thirds of the plain decode's work and the others less.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pictures/eight_bit_image.h"

namespace picture {

// The JPEG file at path as the plain reader (TexturePicture) decodes it: the same
// bytes R, G, B, 255, bottom row first, in `bands` bands (0: one for each
// core, fewer for small pictures). Nothing when the file is not a
// single-scan JPEG of 8-bit YCbCr, RGB or grey, when it has fewer than two
// rows of blocks to share out, or when anything at all fails or warns: the
// caller then reads it the plain way, which refuses what it refuses, with
// its words. So a picture is taken from here only when its decoding went
// cleanly from the first byte to the end marker.
//
// rowWorkFor, when given, is asked with the picture's size (on the calling
// thread, before any row is decoded) for work to do on its rows; work it
// returns runs on rows first to end - 1 (counted from the top) once they are
// decoded, on the decoding threads while later bands still decode: on each
// row once, a few rows a call, several calls at once for different rows.
using RowWork = std::function<void(EightBitImage& image, int first, int end)>;
std::optional<EightBitImage> decodeJpegInBands(const std::string& path, int bands = 0,
                                               const std::function<RowWork(int width, int height)>& rowWorkFor = {});

// The same pictures decoded once, on one thread, for callers that work on
// rows while later ones decode: open reads the file and its header (nothing
// when the picture is not one decodeJpegInBands takes); decode writes the
// bytes decodeJpegInBands gives into pixels (width * height * 4 bytes, bottom
// row first), telling rowsDone(end) whenever rows 0 to end - 1 (counted from
// the top) are in place, and says whether the decoding went cleanly from
// the first byte to the end marker, without a warning. Once only.
class JpegRowStream {
public:
    static std::unique_ptr<JpegRowStream> open(const std::string& path);
    ~JpegRowStream();
    int width() const { return width_; }
    int height() const { return height_; }
    bool decode(std::uint8_t* pixels, const std::function<void(int end)>& rowsDone);

private:
    JpegRowStream();
    struct State;
    std::unique_ptr<State> state_;
    int width_ = 0, height_ = 0;
};

} // namespace picture
