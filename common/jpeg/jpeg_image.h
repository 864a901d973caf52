// The JPEG decoding shared by winquad, woodbox and photoplane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A decoded picture: sizeY rows of rowSpan bytes, three bytes R, G, B a pixel.
struct tImageJPG {
    int32_t rowSpan;
    int32_t sizeX;
    int32_t sizeY;
    unsigned char* data;
};

enum class RowOrder { BottomUp, TopDown };

// Decodes the JPEG stream at the file's position into image with libjpeg's
// standard error manager: corrupt data prints the library's message on
// standard error and ends the process with status 1. The file stays open.
//
// Without a buffer, data is allocated with new[] and owned by the caller.
// With one, data is the caller's buffer when the picture's bytes fit in
// bufferSize; a picture that does not fit is decoded into an allocation of
// its own instead, so nothing is written past the caller's buffer (the
// caller tells by data != buffer).
//
// Greyscale and CMYK pictures come out as three-component RGB, so data always
// holds sizeX * 3 bytes a row. A picture that cannot be turned into RGB (one
// of two components, say), or one of more pixels than its file can bring
// (past 4096 x 4096, a byte of entropy-coded data for every 256; never more
// than 2^26: see picture_limits.h), is refused with a message on standard
// error and exit status 1.
void decodeJpegImage(std::FILE* file, tImageJPG& image, RowOrder rowOrder);
void decodeJpegImage(std::FILE* file, tImageJPG& image, RowOrder rowOrder, unsigned char* buffer,
                     std::size_t bufferSize);

// How a fatal error ends the decoding. The programs keep libjpeg's way: its
// standard error manager, and the decoding's own refusals printed the same
// way, then exit status 1. A fuzzer instead jumps back to go on with the
// next input: prepare may replace error_exit, refuse must not return, and
// both must destroy the decompressor (jpeg_destroy) before they leave. The
// decoding keeps nothing with a destructor on its stack, so leaving it by a
// jump is sound; data, once allocated, is in image.data.
struct jpeg_error_mgr;
struct jpeg_common_struct;
struct JpegFatal {
    void (*prepare)(jpeg_error_mgr& err);
    void (*refuse)(jpeg_common_struct* cInfo, const char* message);
};
void decodeJpegImage(std::FILE* file, tImageJPG& image, RowOrder rowOrder, unsigned char* buffer,
                     std::size_t bufferSize, const JpegFatal& fatal);

// Brings a decoded picture to width x height RGB pixels in target, rows in
// the picture's order: each target pixel is the average of the picture's
// pixels under it (the nearest one when enlarging). target may be image.data.
void scaleJpegImage(const tImageJPG& image, unsigned char* target, int width, int height);
