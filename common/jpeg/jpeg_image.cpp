/*
 * Decodes a JPEG stream into packed RGB rows and rescales such pictures. The two shorter
 * decodeJpegImage overloads pass kLibraryWay to the full one, which reads the header, refuses
 * sizes and layouts it cannot handle, picks the caller's buffer or a new allocation, and then
 * reads one row at a time. Refusals go through the JpegFatal in use, so they leave the same way as
 * libjpeg's own fatal errors. scaleJpegImage works on the finished pixels and does not need
 * libjpeg.
 */
#include "jpeg_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "cmyk.h"
#include "jpeg_reading.h"

static_assert(JPEG_LIB_VERSION == 62, "the decoding is written for libjpeg's API version 62");

namespace {

// Changes nothing, so the handlers set by jpeg_std_error stay in force.
void keepLibraryErrors(jpeg_error_mgr&) {}

// As libjpeg's standard error exit does with its own messages.
[[noreturn]] void printAndExit(j_common_ptr cInfo, const char* message) {
    std::fprintf(stderr, "%s\n", message);
    // Destroying first lets libjpeg's memory manager remove temporary files it may have made; exit
    // alone would not.
    jpeg_destroy(cInfo);
    std::exit(1);
}

[[noreturn]] void refuse(const JpegFatal& fatal, j_common_ptr cInfo, const char* message) {
    fatal.refuse(cInfo, message);
    std::abort(); // a refuse that returns is a programming error
}

unsigned char* allocatePixels(j_common_ptr cInfo, const JpegFatal& fatal, std::size_t rowSpan, std::size_t rows) {
    unsigned char* p = nullptr;
    // The division tests whether rowSpan * rows fits in size_t, and rows == 0 is let through first
    // so that it never divides by zero. The nothrow form turns a failed allocation into a refusal,
    // which destroys the decompressor, where an exception would pass it by.
    if (rows == 0 || rowSpan <= SIZE_MAX / rows) p = new (std::nothrow) unsigned char[rowSpan * rows];
    if (p == nullptr) {
        char message[96];
        // rowSpan is three bytes a pixel, so rowSpan / 3 is the width again.
        std::snprintf(message, sizeof message, "Not enough memory for a %zu x %zu picture", rowSpan / 3, rows);
        refuse(fatal, cInfo, message);
    }
    return p;
}

// CMYK, stored inverted (when an APP14 marker says so) or plain, one row to RGB.
void cmykRowToRgb(const JSAMPLE* cmyk, unsigned char* rgb, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const CmykAsRgb c = cmykToRgb(cmyk[0], cmyk[1], cmyk[2], cmyk[3], inverted);
        rgb[0] = c.r, rgb[1] = c.g, rgb[2] = c.b;
    }
}

// The picture's pixels [from, to) along one side that target pixel i of
// count covers; at least one.
struct Span {
    std::size_t from, to;
};
// Integer division makes neighbouring spans meet without gaps when shrinking: 3 pixels onto 2 give
// [0, 1) and [1, 3). When enlarging, the end may equal the start, and the max keeps one pixel: 2
// onto 4 starts at 0, 0, 1, 1. count must not be 0.
Span coveredBy(std::size_t i, std::size_t count, std::size_t side) {
    const std::size_t from = i * side / count;
    return {from, std::max(from + 1, (i + 1) * side / count)};
}

} // namespace

const JpegFatal kLibraryWay{keepLibraryErrors, printAndExit};

void decodeJpegImage(std::FILE* file, tImageJPG& image, RowOrder rowOrder) {
    decodeJpegImage(file, image, rowOrder, nullptr, 0, kLibraryWay);
}

void decodeJpegImage(std::FILE* file, tImageJPG& image, RowOrder rowOrder, unsigned char* buffer,
                     std::size_t bufferSize) {
    decodeJpegImage(file, image, rowOrder, buffer, bufferSize, kLibraryWay);
}

// Nothing here has a destructor: a fatal error may leave by a jump.
void decodeJpegImage(std::FILE* file, tImageJPG& image, RowOrder rowOrder, unsigned char* buffer,
                     std::size_t bufferSize, const JpegFatal& fatal) {
    jpeg_decompress_struct cInfo;
    jpeg_error_mgr jerr;
    // The error manager has to be in place before jpeg_create_decompress, which already reports
    // through it. prepare comes after jpeg_std_error, which would otherwise overwrite the handlers
    // it sets.
    cInfo.err = jpeg_std_error(&jerr);
    fatal.prepare(jerr);
    jpeg_create_decompress(&cInfo);
    jpeg_stdio_src(&cInfo, file);
    jpeg_read_header(&cInfo, TRUE);
    const j_common_ptr common = reinterpret_cast<j_common_ptr>(&cInfo);
    // A plain array outside the block carries the text, so the std::string is destroyed before
    // refuse may leave by a jump.
    char tooLarge[200] = "";
    {
        const std::string why =
            jpegTooLarge(cInfo, [&](uint64_t enough) { return countJpegEntropyBytes(file, cInfo, enough); });
        if (!why.empty()) std::snprintf(tooLarge, sizeof tooLarge, "A JPEG picture of %s", why.c_str());
    }
    if (tooLarge[0] != '\0') refuse(fatal, common, tooLarge);

    // Everything is handled as three-component RGB downstream, so pictures
    // with another layout are converted here rather than read past their end.
    const bool cmyk = cInfo.jpeg_color_space == JCS_CMYK || cInfo.jpeg_color_space == JCS_YCCK;
    // libjpeg turns YCCK into CMYK but not into RGB, so both are read as CMYK and cmykRowToRgb
    // does the rest.
    if (cmyk)
        cInfo.out_color_space = JCS_CMYK;
    else if (cInfo.jpeg_color_space == JCS_GRAYSCALE)
        cInfo.out_color_space = JCS_RGB;
    // Layouts libjpeg does not recognise, such as two components, keep an output space other than
    // RGB and end here.
    if (cInfo.out_color_space != JCS_RGB && !cmyk) {
        char message[80];
        std::snprintf(message, sizeof message, "A JPEG picture of %d colour components cannot be shown as RGB",
                      cInfo.num_components);
        refuse(fatal, common, message);
    }
    jpeg_start_decompress(&cInfo);

    const std::size_t width = cInfo.output_width;
    const std::size_t height = cInfo.output_height;
    image.rowSpan = static_cast<int32_t>(width * 3);
    image.sizeX = static_cast<int32_t>(width);
    image.sizeY = static_cast<int32_t>(height);
    const std::size_t rowSpan = width * 3;
    // Dividing avoids an overflow in rowSpan * height. For 33 x 17 pixels rowSpan is 99 and 1683
    // bytes are needed: 1683 / 17 = 99 fits, 1682 / 17 = 98 does not.
    const bool fits = buffer != nullptr && height != 0 && rowSpan <= bufferSize / height;
    image.data = fits ? buffer : allocatePixels(common, fatal, rowSpan, height);

    // From libjpeg's pool, which jpeg_destroy frees on every way out.
    JSAMPLE* cmykRow = cmyk ? static_cast<JSAMPLE*>(cInfo.mem->alloc_large(common, JPOOL_IMAGE, width * 4)) : nullptr;
    // Index of the buffer row that the next scanline goes to; libjpeg delivers rows from the top.
    // Going bottom up it starts at the last row, and the unsigned step below 0 after the final
    // scanline is not used, since the loop ends there.
    std::size_t rowsRead = rowOrder == RowOrder::BottomUp ? height - 1 : 0;
    while (cInfo.output_scanline < cInfo.output_height) {
        unsigned char* target = image.data + rowSpan * rowsRead;
        // RGB rows are decoded straight into the picture; CMYK rows need four bytes a pixel and so
        // go through cmykRow.
        JSAMPROW row = cmyk ? cmykRow : target;
        const JDIMENSION got = jpeg_read_scanlines(&cInfo, &row, 1);
        if (cmyk && got == 1) cmykRowToRgb(cmykRow, target, cInfo.output_width, cInfo.saw_Adobe_marker);
        if (rowOrder == RowOrder::BottomUp)
            rowsRead -= got;
        else
            rowsRead += got;
    }
    // Valid only once all scanlines have been read, which the loop above ensures.
    jpeg_finish_decompress(&cInfo);
    jpeg_destroy_decompress(&cInfo);
}

void scaleJpegImage(const tImageJPG& image, unsigned char* target, int width, int height) {
    // rowSpan is not consulted: the rows must be packed at sizeX * 3 bytes, as decodeJpegImage
    // leaves them. target needs width * height * 3 bytes.
    const std::size_t fromWidth = image.sizeX, fromHeight = image.sizeY;
    const std::size_t toWidth = width, toHeight = height;
    const std::size_t bytes = fromWidth * 3 * fromHeight;
    if (fromWidth == toWidth && fromHeight == toHeight) {
        if (target != image.data) std::memcpy(target, image.data, bytes);
        return;
    }
    std::vector<unsigned char> copy;
    const unsigned char* source = image.data;
    // In place, a written target pixel could cover a source pixel still to be read, so the source
    // is copied first.
    if (target == image.data) {
        copy.assign(image.data, image.data + bytes);
        source = copy.data();
    }
    for (std::size_t y = 0; y < toHeight; ++y) {
        const Span rows = coveredBy(y, toHeight, fromHeight);
        for (std::size_t x = 0; x < toWidth; ++x) {
            const Span columns = coveredBy(x, toWidth, fromWidth);
            const std::size_t count = (rows.to - rows.from) * (columns.to - columns.from);
            for (std::size_t c = 0; c < 3; ++c) {
                std::uint64_t sum = 0;
                for (std::size_t r = rows.from; r < rows.to; ++r)
                    for (std::size_t k = columns.from; k < columns.to; ++k) sum += source[(r * fromWidth + k) * 3 + c];
                // Adding half the count rounds to nearest: 30, 42, 70 and 80 sum to 222, and (222
                // + 2) / 4 = 56.
                target[(y * toWidth + x) * 3 + c] = static_cast<unsigned char>((sum + count / 2) / count);
            }
        }
    }
}
