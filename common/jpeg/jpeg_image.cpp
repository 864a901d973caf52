#include "jpeg_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>

static_assert(JPEG_LIB_VERSION == 62, "the decoding is written for libjpeg's API version 62");

namespace {

// A few header bytes can claim 65500 x 65500 pixels (12.8 GB decoded); far
// more than any of the programs shows, so such pictures are refused.
constexpr unsigned long long kMaxPixels = 1ull << 26;

unsigned char* allocatePixels(std::size_t rowSpan, std::size_t rows) {
    unsigned char* p = nullptr;
    if (rows == 0 || rowSpan <= SIZE_MAX / rows) p = new (std::nothrow) unsigned char[rowSpan * rows];
    if (p == nullptr) {
        std::fprintf(stderr, "Not enough memory for a %zu x %zu picture\n", rowSpan / 3, rows);
        std::exit(1);
    }
    return p;
}

// CMYK as Adobe writes it (inverted) or plain, one row to RGB.
void cmykToRgb(const JSAMPLE* cmyk, unsigned char* rgb, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) { c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k; }
        rgb[0] = static_cast<unsigned char>(c * k / 255);
        rgb[1] = static_cast<unsigned char>(m * k / 255);
        rgb[2] = static_cast<unsigned char>(y * k / 255);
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

void decodeJpegImage(std::FILE* file, tImageJPG& image, RowOrder rowOrder,
                     unsigned char* buffer, std::size_t bufferSize) {
    jpeg_decompress_struct cInfo;
    jpeg_error_mgr jerr;
    cInfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cInfo);
    jpeg_stdio_src(&cInfo, file);
    jpeg_read_header(&cInfo, TRUE);
    if (static_cast<unsigned long long>(cInfo.image_width) * cInfo.image_height > kMaxPixels) {
        std::fprintf(stderr, "A JPEG picture of %u x %u pixels is too large (at most %llu pixels)\n",
                     cInfo.image_width, cInfo.image_height, kMaxPixels);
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
        if (cmyk && got == 1) cmykToRgb(cmykRow.data(), target, cInfo.output_width, cInfo.saw_Adobe_marker);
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
