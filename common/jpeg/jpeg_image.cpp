#include "jpeg_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>

#include "cmyk.h"

static_assert(JPEG_LIB_VERSION == 62, "the decoding is written for libjpeg's API version 62");

namespace {

// A few header bytes can claim 65500 x 65500 pixels (12.8 GB decoded), and
// libjpeg fills in a file that ends early: gigabytes from a file of a few
// hundred bytes. Real pictures bring their data (even a plain colour takes
// about a byte per 256 pixels), so past 4096 x 4096 a picture needs that much
// file behind it, and more than 2^26 pixels is more than any of the programs
// shows.
constexpr unsigned long long kMaxPixels = 1ull << 26;
constexpr unsigned long long kPixelsAlways = 4096 * 4096;
constexpr unsigned long long kPixelsPerFileByte = 256;

unsigned long long mostPixels(unsigned long long fileBytes) {
    return std::min(kMaxPixels, std::max(kPixelsAlways, kPixelsPerFileByte * std::min(fileBytes, kMaxPixels)));
}

// Bytes from the stream's position to its end; 0 when it cannot seek.
unsigned long long bytesLeft(std::FILE* file) {
    const long at = std::ftell(file);
    if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
    return end > at ? static_cast<unsigned long long>(end - at) : 0;
}

unsigned char* allocatePixels(std::size_t rowSpan, std::size_t rows) {
    unsigned char* p = nullptr;
    if (rows == 0 || rowSpan <= SIZE_MAX / rows) p = new (std::nothrow) unsigned char[rowSpan * rows];
    if (p == nullptr) {
        std::fprintf(stderr, "Not enough memory for a %zu x %zu picture\n", rowSpan / 3, rows);
        std::exit(1);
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
Span coveredBy(std::size_t i, std::size_t count, std::size_t side) {
    const std::size_t from = i * side / count;
    return {from, std::max(from + 1, (i + 1) * side / count)};
}

} // namespace

void decodeJpegImage(std::FILE* file, tImageJPG& image, RowOrder rowOrder) {
    decodeJpegImage(file, image, rowOrder, nullptr, 0);
}

void decodeJpegImage(std::FILE* file, tImageJPG& image, RowOrder rowOrder,
                     unsigned char* buffer, std::size_t bufferSize) {
    const unsigned long long fileBytes = bytesLeft(file);
    jpeg_decompress_struct cInfo;
    jpeg_error_mgr jerr;
    cInfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cInfo);
    jpeg_stdio_src(&cInfo, file);
    jpeg_read_header(&cInfo, TRUE);
    const unsigned long long most = mostPixels(fileBytes);
    if (static_cast<unsigned long long>(cInfo.image_width) * cInfo.image_height > most) {
        std::fprintf(stderr,
                     "A JPEG picture of %u x %u pixels is too large (at most %llu pixels in a file of %llu bytes)\n",
                     cInfo.image_width, cInfo.image_height, most, fileBytes);
        jpeg_destroy_decompress(&cInfo);
        std::exit(1);
    }

    // Everything is handled as three-component RGB downstream, so pictures
    // with another layout are converted here rather than read past their end.
    const bool cmyk = cInfo.jpeg_color_space == JCS_CMYK || cInfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        cInfo.out_color_space = JCS_CMYK;
    else if (cInfo.jpeg_color_space == JCS_GRAYSCALE)
        cInfo.out_color_space = JCS_RGB;
    if (cInfo.out_color_space != JCS_RGB && !cmyk) {
        std::fprintf(stderr, "A JPEG picture of %d colour components cannot be shown as RGB\n",
                     cInfo.num_components);
        jpeg_destroy_decompress(&cInfo);
        std::exit(1);
    }
    jpeg_start_decompress(&cInfo);

    const std::size_t width = cInfo.output_width;
    const std::size_t height = cInfo.output_height;
    image.rowSpan = static_cast<int32_t>(width * 3);
    image.sizeX = static_cast<int32_t>(width);
    image.sizeY = static_cast<int32_t>(height);
    const std::size_t rowSpan = width * 3;
    const bool fits = buffer != nullptr && height != 0 && rowSpan <= bufferSize / height;
    image.data = fits ? buffer : allocatePixels(rowSpan, height);

    std::vector<JSAMPLE> cmykRow(cmyk ? width * 4 : 0);
    std::size_t rowsRead = rowOrder == RowOrder::BottomUp ? height - 1 : 0;
    while (cInfo.output_scanline < cInfo.output_height) {
        unsigned char* target = image.data + rowSpan * rowsRead;
        JSAMPROW row = cmyk ? cmykRow.data() : target;
        const JDIMENSION got = jpeg_read_scanlines(&cInfo, &row, 1);
        if (cmyk && got == 1) cmykRowToRgb(cmykRow.data(), target, cInfo.output_width, cInfo.saw_Adobe_marker);
        if (rowOrder == RowOrder::BottomUp)
            rowsRead -= got;
        else
            rowsRead += got;
    }
    jpeg_finish_decompress(&cInfo);
    jpeg_destroy_decompress(&cInfo);
}

void scaleJpegImage(const tImageJPG& image, unsigned char* target, int width, int height) {
    const std::size_t fromWidth = image.sizeX, fromHeight = image.sizeY;
    const std::size_t toWidth = width, toHeight = height;
    const std::size_t bytes = fromWidth * 3 * fromHeight;
    if (fromWidth == toWidth && fromHeight == toHeight) {
        if (target != image.data) std::memcpy(target, image.data, bytes);
        return;
    }
    std::vector<unsigned char> copy;
    const unsigned char* source = image.data;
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
                    for (std::size_t k = columns.from; k < columns.to; ++k)
                        sum += source[(r * fromWidth + k) * 3 + c];
                target[(y * toWidth + x) * 3 + c] = static_cast<unsigned char>((sum + count / 2) / count);
            }
        }
    }
}
