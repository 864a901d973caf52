/*
 * Reads JPEG and PNG files into 8-bit RGB pictures, writes such pictures as JPEG, PNG, raw, BMP or
 * TGA, and resizes them. Pixels lie in memory top row first, three bytes each; the raw, BMP and
 * TGA writers walk the rows from last to first because their output starts at the bottom. The
 * readers check the size in the header before they allocate. Failures of files and codecs surface
 * as Error, and calls share nothing but constants.
 */
#include "picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>

#include <jpeglib.h>
#include <png.h>

namespace picture {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A header can claim far more pixels than any sample picture has; refuse
// before allocating rather than exhausting memory.
constexpr uint64_t maxPixels = uint64_t{1} << 26;

void checkSize(uint64_t width, uint64_t height) {
    // Both callers pass 32-bit header fields, so the 64-bit product cannot overflow. The limit
    // itself is allowed: 8192 x 8192 is exactly 67108864 and passes, 8193 x 8192 throws.
    if (width * height > maxPixels)
        throw Error(std::to_string(width) + " x " + std::to_string(height) +
                    " pixels is too large (at most " + std::to_string(maxPixels) + ")");
}

File open(const std::string& path, const char* mode) {
    File f(std::fopen(path.c_str(), mode), &std::fclose);
    if (!f) throw Error("cannot open " + path);
    return f;
}

void put(std::FILE* f, const void* data, size_t n, const std::string& path) {
    if (std::fwrite(data, 1, n, f) != n) throw Error("cannot write " + path);
}

void le16(std::vector<uint8_t>& out, unsigned v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); }
void le32(std::vector<uint8_t>& out, uint32_t v) { le16(out, v & 0xFFFF), le16(out, v >> 16); }

// libjpeg keeps only a pointer to jpeg_error_mgr; deriving from it lets jpegFail cast that pointer
// back and reach the message buffer.
struct JpegError : jpeg_error_mgr {
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, and its default ends the process. Throwing
// instead hands control to the catch block in readJpeg or writeJpeg, which destroys the codec
// object.
[[noreturn]] void jpegFail(j_common_ptr info) {
    auto* err = static_cast<JpegError*>(info->err);
    err->format_message(info, err->message);
    throw Error(err->message);
}

Picture readJpeg(std::FILE* f, const std::string& path) {
    jpeg_decompress_struct info;
    JpegError err;
    // jpeg_std_error fills in the whole handler, so error_exit is replaced after it. Both come
    // before jpeg_create_decompress, which can already report an error.
    info.err = jpeg_std_error(&err);
    err.error_exit = jpegFail;
    jpeg_create_decompress(&info);
    try {
        jpeg_stdio_src(&info, f);
        jpeg_read_header(&info, TRUE);
        // jpeg_read_header picks a default output colour space, so the choice of RGB must follow
        // it. Greyscale files are then expanded to three components, as the rows of Picture need.
        info.out_color_space = JCS_RGB;
        checkSize(info.image_width, info.image_height);
        jpeg_start_decompress(&info);
        Picture pic(info.output_width, info.output_height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pic.at(0, info.output_scanline);
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        return pic;
    } catch (const Error& e) {
        jpeg_destroy_decompress(&info);
        throw Error(path + ": " + e.what());
    }
}

Picture readPng(std::FILE* f, const std::string& path) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&img, f)) throw Error(path + ": " + img.message);
    // Set after the header is read, because that call stores the file's own format here. libpng
    // then converts palette, grey and 16-bit samples to 8-bit RGB.
    img.format = PNG_FORMAT_RGB;
    try {
        checkSize(img.width, img.height);
    } catch (const Error& e) {
        png_image_free(&img);
        throw Error(path + ": " + e.what());
    }
    Picture pic(img.width, img.height);
    if (!png_image_finish_read(&img, nullptr, pic.rgb.data(), 0, nullptr)) {
        png_image_free(&img);
        throw Error(path + ": " + img.message);
    }
    return pic;
}

} // namespace

Picture readPicture(const std::string& path) {
    File f = open(path, "rb");
    unsigned char magic[8] = {};
    size_t got = std::fread(magic, 1, sizeof magic, f.get());
    // The format is judged by these first bytes, not by the file's extension. The decoders read
    // the signature themselves, so the stream must go back to the start.
    std::rewind(f.get());
    if (got >= 2 && magic[0] == 0xFF && magic[1] == 0xD8) return readJpeg(f.get(), path);
    if (got == 8 && png_sig_cmp(magic, 0, 8) == 0) return readPng(f.get(), path);
    throw Error(path + ": neither a JPEG nor a PNG picture");
}

void writeJpeg(const std::string& path, const Picture& pic, int quality, bool greyscale) {
    File f = open(path, "wb");
    jpeg_compress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err);
    err.error_exit = jpegFail;
    jpeg_create_compress(&info);
    std::vector<uint8_t> grey;
    try {
        jpeg_stdio_dest(&info, f.get());
        info.image_width = pic.width;
        info.image_height = pic.height;
        info.input_components = greyscale ? 1 : 3;
        info.in_color_space = greyscale ? JCS_GRAYSCALE : JCS_RGB;
        // The defaults depend on in_color_space, so that is set first. They also reset the
        // quantisation tables, so the quality has to come after.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        jpeg_start_compress(&info, TRUE);
        if (greyscale) grey.resize(pic.width);
        while (info.next_scanline < info.image_height) {
            const uint8_t* src = pic.at(0, info.next_scanline);
            if (greyscale) {
                // The weights add up to 256, so the shift brings white back to exactly 255. The
                // colour (200, 30, 30) gives 15400 + 4500 + 870 = 20770, and 20770 >> 8 = 81.
                for (int x = 0; x < pic.width; ++x)
                    grey[x] = static_cast<uint8_t>((src[3 * x] * 77 + src[3 * x + 1] * 150 + src[3 * x + 2] * 29) >> 8);
                src = grey.data();
            }
            JSAMPROW row = const_cast<JSAMPROW>(src);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
    } catch (...) {
        jpeg_destroy_compress(&info);
        throw;
    }
    // The deleter ignores what fclose returns, so flushing here is what reveals a failed write of
    // buffered data, such as on a full disk.
    if (std::fflush(f.get()) != 0) throw Error("cannot write " + path);
}

void writePng(const std::string& path, const Picture& pic) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = pic.width;
    img.height = pic.height;
    img.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&img, path.c_str(), 0, pic.rgb.data(), 0, nullptr))
        throw Error(path + ": " + img.message);
}

void writeRaw(const std::string& path, const Picture& pic) {
    File f = open(path, "wb");
    const size_t row = static_cast<size_t>(pic.width) * 3;
    for (int y = pic.height - 1; y >= 0; --y) put(f.get(), pic.at(0, y), row, path);
    if (std::fflush(f.get()) != 0) throw Error("cannot write " + path);
}

void writeBmp(const std::string& path, const Picture& pic, int bits) {
    if (bits != 24 && bits != 32) throw Error("BMP writer takes 24 or 32 bits");
    // BMP rows are padded to a multiple of four bytes. Five pixels at 24 bits take 15 bytes: 15 +
    // 3 = 18, rounded down to 16. At 32 bits no padding is needed.
    const uint32_t stride = bits == 32 ? pic.width * 4u : (pic.width * 3u + 3u) & ~3u;
    const uint32_t pixels = stride * pic.height;
    std::vector<uint8_t> out;
    out.push_back('B'), out.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // pixels. The positive height written below means bottom row first.
    le32(out, 54 + pixels), le32(out, 0), le32(out, 54);
    le32(out, 40), le32(out, pic.width), le32(out, pic.height);
    le16(out, 1), le16(out, bits), le32(out, 0), le32(out, pixels);
    le32(out, 2835), le32(out, 2835), le32(out, 0), le32(out, 0);
    for (int y = pic.height - 1; y >= 0; --y) {
        size_t start = out.size();
        for (int x = 0; x < pic.width; ++x) {
            const uint8_t* p = pic.at(x, y);
            out.push_back(p[2]), out.push_back(p[1]), out.push_back(p[0]);
            if (bits == 32) out.push_back(255);
        }
        out.resize(start + stride, 0);
    }
    File f = open(path, "wb");
    put(f.get(), out.data(), out.size(), path);
}

void writeTga(const std::string& path, const Picture& pic, int bits) {
    if (bits != 24 && bits != 32) throw Error("TGA writer takes 24 or 32 bits");
    // The zeros leave out the ID field and the colour map and put the origin at 0, 0. Type 2 is
    // uncompressed true colour.
    std::vector<uint8_t> out(12, 0);
    out[2] = 2;
    le16(out, pic.width), le16(out, pic.height);
    out.push_back(static_cast<uint8_t>(bits));
    // The low bits give the number of alpha bits. The bit for a top origin stays clear, which
    // matches the bottom-up loop.
    out.push_back(bits == 32 ? 8 : 0);
    for (int y = pic.height - 1; y >= 0; --y)
        for (int x = 0; x < pic.width; ++x) {
            const uint8_t* p = pic.at(x, y);
            out.push_back(p[2]), out.push_back(p[1]), out.push_back(p[0]);
            if (bits == 32) out.push_back(255);
        }
    File f = open(path, "wb");
    put(f.get(), out.data(), out.size(), path);
}

Picture scaled(const Picture& pic, int width, int height) {
    if (pic.width <= 0 || pic.height <= 0 || width <= 0 || height <= 0) throw Error("cannot scale an empty picture");
    Picture out(width, height);
    for (int y = 0; y < height; ++y) {
        // The halves line up pixel centres. Shrinking 4 rows to 2 puts row 0 at 0.5 * 4 / 2 - 0.5
        // = 0.5, midway between source rows 0 and 1. Enlarging 2 rows to 4 gives -0.25, which is
        // clamped to 0.
        double sy = std::clamp((y + 0.5) * pic.height / height - 0.5, 0.0, pic.height - 1.0);
        int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, pic.height - 1);
        double fy = sy - y0;
        for (int x = 0; x < width; ++x) {
            double sx = std::clamp((x + 0.5) * pic.width / width - 0.5, 0.0, pic.width - 1.0);
            int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, pic.width - 1);
            double fx = sx - x0;
            for (int c = 0; c < 3; ++c) {
                double top = pic.at(x0, y0)[c] * (1 - fx) + pic.at(x1, y0)[c] * fx;
                double bottom = pic.at(x0, y1)[c] * (1 - fx) + pic.at(x1, y1)[c] * fx;
                out.at(x, y)[c] = static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    }
    return out;
}

std::optional<int> parseInt(std::string_view text, int low, int high) {
    const char* end = text.data() + text.size();
    int value = 0;
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so at != end refuses text such as
    // "12x". Empty text and values too large for int come back as errors; a leading space or plus
    // sign is refused too.
    if (error != std::errc() || at != end || value < low || value > high) return std::nullopt;
    return value;
}

void writeByExtension(const std::string& path, const Picture& pic, int jpegQuality) {
    size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot);
    if (strcasecmp(extension.c_str(), ".jpg") == 0) return writeJpeg(path, pic, jpegQuality);
    if (strcasecmp(extension.c_str(), ".png") == 0) return writePng(path, pic);
    if (strcasecmp(extension.c_str(), ".bmp") == 0) return writeBmp(path, pic);
    if (strcasecmp(extension.c_str(), ".tga") == 0) return writeTga(path, pic);
    throw Error("unknown extension '" + extension + "' (jpg, png, bmp or tga)");
}

} // namespace picture
