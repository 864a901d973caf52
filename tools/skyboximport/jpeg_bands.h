// A large JPEG panorama decoded on every core. Decoding one picture is a
// single thread's work in libjpeg; here each thread decodes a band of rows of
// its own, skipping to it first: the data before its band is still
// entropy-decoded (no thread can start in the middle of it), but neither
// transformed nor turned into pixels, so the thread of the last band does
// about two thirds of the plain decode's work and the others less.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cube_map.h"

namespace skybox {

// The JPEG file at path as the plain reader (TGLBMP) decodes it: the same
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

} // namespace skybox
