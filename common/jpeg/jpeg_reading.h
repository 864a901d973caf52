// What the readers that refuse a broken JPEG file (the viewer's texture
// loader, the tools) share with each other and with the GLUT programs'
// decoding: counting a file's entropy-coded data, to judge its size claim by
// what it really holds, and an error manager that jumps back to the caller.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <jpeglib.h>

// Reads up to count bytes into `into`; fewer only at the end of the data.
using ReadJpegBytes = std::function<std::size_t(uint8_t* into, std::size_t count)>;

// The entropy-coded bytes of a JPEG stream from just behind a scan header
// (where jpeg_read_header leaves the source) to the end of the image.
// Marker segments between scans (comments, tables, the next scan headers)
// are not counted; a stuffed 0xFF byte counts once. Stops once `enough`
// bytes are counted, so a huge file is not read to its end.
uint64_t countJpegEntropyBytes(const ReadJpegBytes& read, uint64_t enough);

// The same for libjpeg's stdio source on file, from where info's header
// reading left it; the file's position is the same afterwards.
uint64_t countJpegEntropyBytes(std::FILE* file, const jpeg_decompress_struct& info, uint64_t enough);

// Empty when the picture behind info's header may be decoded, else why not
// (see picture_limits.h). entropyBytes counts the data from where the header
// reading left it, asked for only when the size needs it.
std::string jpegTooLarge(const jpeg_decompress_struct& info,
                         const std::function<uint64_t(uint64_t enough)>& entropyBytes);

// Fatal errors jump to `jump` with the library's text in message. A file
// that ends before its data does is an error ("Premature end of JPEG
// file"), as is a progression out of order; a file whose data is whole and
// only its end marker is missing decodes as if it were there. Other
// warnings (corrupt data the library can decode past) are counted only, or,
// when strict, are errors too.
struct JpegGuard : jpeg_error_mgr {
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool fileEnded;
    bool strict;
};

// Sets err (a compressor's or decompressor's) to guard, which it makes ready.
void useJpegGuard(jpeg_error_mgr*& err, JpegGuard& guard, bool strict = false);

// After the last row, before jpeg_finish_decompress (a file of several scans
// has been read to its end by then): jumps like a fatal error when the file
// ended before every scan was there (a progressive picture missing
// refinement scans, a sequential one missing a component's scan).
void checkJpegDataComplete(jpeg_decompress_struct& info);
