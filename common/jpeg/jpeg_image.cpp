#include "jpeg_image.h"

#include <cstdlib>
#include <new>
#include <vector>

#include <jpeglib.h>

namespace {

// A few header bytes can claim 65,500 x 65,500 pixels, which libjpeg fills
// in for a file that ends early: gigabytes from a file of a hundred bytes.
// Real pictures bring their data: even a plain colour takes about a byte per
// 256 pixels. So past 4096 x 4096 a picture needs that much file behind it.
constexpr std::uint64_t kPixelsAlways = 4096 * 4096;
constexpr std::uint64_t kPixelsPerFileByte = 256;

// Bytes from the stream's position to its end; 0 when it cannot seek.
std::uint64_t bytesLeft(std::FILE* file) {
    const long at = std::ftell(file);
    if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
    return end > at ? static_cast<std::uint64_t>(end - at) : 0;
}

bool tooLargeForFile(JDIMENSION width, JDIMENSION height, std::uint64_t fileBytes) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    return pixels > kPixelsAlways && pixels > kPixelsPerFileByte * fileBytes;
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

} // namespace

void decodeJpegImage(std::FILE* file, tImageJPG& image, RowOrder rowOrder,
                     unsigned char* buffer, std::size_t bufferSize) {
    const std::uint64_t fileBytes = bytesLeft(file);
    jpeg_decompress_struct cInfo;
    jpeg_error_mgr jerr;
    cInfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cInfo);
    jpeg_stdio_src(&cInfo, file);
    jpeg_read_header(&cInfo, TRUE);
    if (tooLargeForFile(cInfo.image_width, cInfo.image_height, fileBytes)) {
        std::fprintf(stderr, "JPEG picture too large for its file: %u x %u pixels in %llu bytes\n",
                     cInfo.image_width, cInfo.image_height, static_cast<unsigned long long>(fileBytes));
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
