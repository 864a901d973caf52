/*
 * Reads JPEG and PNG files into RGB pictures, writes pictures out in several formats, and
 * resamples them. Reading starts in readPicture, which opens the file, has its format looked up
 * and calls that table entry's readRgb, which leads back to readJpegRgb or readPngRgb here. Both
 * check the header's size before they allocate the pixels. Failures end in a thrown Error; a
 * libjpeg error first comes back as false from a small setjmp function, and its caller throws with
 * the guard's message.
 */
#include "pictures/picture.h"
#include "pictures/picture_formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>

#include "byte_order.h"
#include "jpeg_reading.h"
#include "picture_limits.h"
#include "regular_file.h"

namespace picture {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File open(const std::string& path, const char* mode) {
    File f(std::fopen(path.c_str(), mode), &std::fclose);
    if (!f) throw Error("cannot open " + path, ErrorKind::Open);
    return f;
}

void put(std::FILE* f, const void* data, size_t n, const std::string& path) {
    if (std::fwrite(data, 1, n, f) != n) throw Error("cannot write " + path, ErrorKind::Write);
}

using byte_order::appendLe16;
using byte_order::appendLe32;

// One decoding or encoding. setjmp lives in the small functions below, and
// nothing they jump over has a destructor: no C++ exception crosses
// libjpeg's frames.
template <class Info>
struct JpegJob {
    Info info;
    JpegGuard guard;
    bool created = false;
    // info starts out uninitialised, so jpeg_destroy may see it only once creation has begun,
    // which is what created records.
    ~JpegJob() {
        if (created) jpeg_destroy(reinterpret_cast<j_common_ptr>(&info));
    }
};
using JpegRead = JpegJob<jpeg_decompress_struct>;
using JpegWrite = JpegJob<jpeg_compress_struct>;

bool readJpegHeader(JpegRead& r, std::FILE* f) {
    // setjmp returns 0 when called and non-zero when an error jumps back here. The jump target
    // dies when this function returns, so readJpegRows has to set its own.
    if (setjmp(r.guard.jump)) return false;
    // Set before the call, not after it: if creation fails half way and jumps out, the destructor
    // still cleans up.
    r.created = true;
    jpeg_create_decompress(&r.info);
    jpeg_stdio_src(&r.info, f);
    jpeg_read_header(&r.info, TRUE);
    // Must stand between jpeg_read_header, which fills in the default output settings, and
    // jpeg_start_decompress, which acts on them.
    r.info.out_color_space = JCS_RGB;
    return true;
}

bool readJpegRows(JpegRead& r, Picture& pic) {
    if (setjmp(r.guard.jump)) return false;
    jpeg_start_decompress(&r.info);
    while (r.info.output_scanline < r.info.output_height) {
        // Decodes straight into the picture. The row fits because no scaling is asked for, so the
        // output has the very size the picture was made with.
        JSAMPROW row = pic.at(0, static_cast<int>(r.info.output_scanline));
        jpeg_read_scanlines(&r.info, &row, 1);
    }
    checkJpegDataComplete(r.info);
    jpeg_finish_decompress(&r.info);
    return true;
}

} // namespace

// Every warning is an error here: a tool should not pass a damaged
// picture on as a good one.
Picture readJpegRgb(std::FILE* f, const std::string& path, uint64_t) {
    JpegRead r;
    // Comes before jpeg_create_decompress, which already reports its own failures through
    // info.err.
    useJpegGuard(r.info.err, r.guard, true);
    if (!readJpegHeader(r, f)) throw Error(path + ": " + r.guard.message);
    // At this point the dimensions are known and no pixels are allocated yet. An empty string
    // means the picture may be read.
    const std::string tooLarge =
        jpegTooLarge(r.info, [&](uint64_t enough) { return countJpegEntropyBytes(f, r.info, enough); });
    if (!tooLarge.empty()) throw Error(path + ": " + tooLarge);
    Picture pic(static_cast<int>(r.info.image_width), static_cast<int>(r.info.image_height));
    if (!readJpegRows(r, pic)) throw Error(path + ": " + r.guard.message);
    return pic;
}

namespace {

// libpng takes a chunk's length from its header and allocates that much for
// the chunks it keeps (text, profiles): a few bytes may claim a gigabyte.
// A chunk before the image data that is longer than the rest of the file is
// a damaged file anyway, so it is refused before libpng sees it.
void checkPngChunkLengths(std::FILE* f, const std::string& path, uint64_t fileBytes) {
    // Chunks start after the 8-byte signature. Each has a 4-byte big-endian length, a 4-byte type,
    // its data and a 4-byte checksum, hence the step of 12 + length: an IHDR of 13 bytes at 8
    // leads to 33.
    uint64_t at = 8;
    unsigned char head[8];
    while (at + 8 <= fileBytes && std::fseek(f, long(at), SEEK_SET) == 0 && std::fread(head, 1, 8, f) == 8) {
        const uint64_t length = uint64_t(head[0]) << 24 | uint64_t(head[1]) << 16 | uint64_t(head[2]) << 8 | head[3];
        // The loop condition has made sure that at + 8 is within the file, so this subtraction
        // cannot wrap below zero.
        if (length > fileBytes - at - 8) throw Error(path + ": PNG chunk longer than the file");
        if (std::memcmp(head + 4, "IDAT", 4) == 0) break;
        at += 12 + length;
    }
    // libpng reads from the current position and expects the signature there.
    std::rewind(f);
}

} // namespace

Picture readPngRgb(std::FILE* f, const std::string& path, uint64_t fileBytes) {
    checkPngChunkLengths(f, path, fileBytes);
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&img, f)) throw Error(path + ": " + img.message);
    img.format = PNG_FORMAT_RGB;
    const std::string tooLarge = pictureTooLarge(img.width, img.height, fileBytes);
    if (!tooLarge.empty()) {
        // png_image_finish_read would have released libpng's state; as it is not reached on this
        // path, the state is freed before the throw.
        png_image_free(&img);
        throw Error(path + ": " + tooLarge);
    }
    Picture pic(img.width, img.height);
    // With no background given, libpng blends transparent pixels onto what the buffer holds, which
    // is black, as the vector starts out as zeros. A stride of 0 means rows without gaps.
    if (!png_image_finish_read(&img, nullptr, pic.rgb.data(), 0, nullptr)) {
        png_image_free(&img);
        throw Error(path + ": " + img.message);
    }
    return pic;
}

Picture readPicture(const std::string& path) {
    // Only regular files: a named pipe or a device would block or never end.
    File f(openRegularFile(path.c_str()), &std::fclose);
    if (!f) throw Error("cannot open " + path + ": " + fileKindReason(path.c_str()), ErrorKind::Open);
    const PictureFormat* format = formatOf(f.get(), path);
    // A format may be known and still have no RGB reader: a BMP is recognised by its signature,
    // but its readRgb is null, so it ends here too.
    if (!format || !format->readRgb) throw Error(path + ": neither a JPEG nor a PNG picture", ErrorKind::Unknown);
    struct stat st;
    const uint64_t fileBytes = ::fstat(fileno(f.get()), &st) == 0 ? uint64_t(st.st_size) : 0;
    return format->readRgb(f.get(), path, fileBytes);
}

namespace {

// grey: a row of pic.width bytes when greyscale.
bool writeJpegRows(JpegWrite& w, std::FILE* f, const Picture& pic, int quality, uint8_t* grey) {
    if (setjmp(w.guard.jump)) return false;
    w.created = true;
    jpeg_create_compress(&w.info);
    jpeg_stdio_dest(&w.info, f);
    w.info.image_width = pic.width;
    w.info.image_height = pic.height;
    w.info.input_components = grey ? 1 : 3;
    w.info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so it is set first; the quality comes afterwards
    // because the defaults set the quantisation tables themselves.
    jpeg_set_defaults(&w.info);
    jpeg_set_quality(&w.info, quality, TRUE);
    jpeg_start_compress(&w.info, TRUE);
    while (w.info.next_scanline < w.info.image_height) {
        const uint8_t* src = pic.at(0, static_cast<int>(w.info.next_scanline));
        if (grey) {
            // The weights add up to 256, so white stays 255 after the shift; pure green gives 255
            // x 150 >> 8 = 149.
            for (int x = 0; x < pic.width; ++x)
                grey[x] = static_cast<uint8_t>((src[3 * x] * 77 + src[3 * x + 1] * 150 + src[3 * x + 2] * 29) >> 8);
            src = grey;
        }
        JSAMPROW row = const_cast<JSAMPROW>(src);
        jpeg_write_scanlines(&w.info, &row, 1);
    }
    jpeg_finish_compress(&w.info);
    return true;
}

} // namespace

void writeJpeg(const std::string& path, const Picture& pic, int quality, bool greyscale) {
    File f = open(path, "wb");
    // Owned here rather than in writeJpegRows, where a jump out of libjpeg would skip the vector's
    // destructor.
    std::vector<uint8_t> grey(greyscale ? pic.width : 0);
    JpegWrite w;
    useJpegGuard(w.info.err, w.guard, true);
    if (!writeJpegRows(w, f.get(), pic, quality, greyscale ? grey.data() : nullptr))
        throw Error(path + ": " + w.guard.message);
    if (std::fflush(f.get()) != 0) throw Error("cannot write " + path, ErrorKind::Write);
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
    // Bytes may still sit in stdio's buffer, and the result of the closing fclose is dropped, so a
    // disk that fills up at the end shows only here.
    if (std::fflush(f.get()) != 0) throw Error("cannot write " + path, ErrorKind::Write);
}

void writeBmp(const std::string& path, const Picture& pic, int bits) {
    if (bits != 24 && bits != 32) throw Error("BMP writer takes 24 or 32 bits");
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 15 bytes and take (15
    // + 3) & ~3 = 16.
    const uint32_t stride = bits == 32 ? pic.width * 4u : (pic.width * 3u + 3u) & ~3u;
    const uint32_t pixels = stride * pic.height;
    std::vector<uint8_t> out;
    out.push_back('B'), out.push_back('M');
    // A 14-byte file header and a 40-byte info header put the pixels at offset 54. The height is
    // written as a positive number, which means bottom row first, as the loop below delivers them.
    appendLe32(out, 54 + pixels), appendLe32(out, 0), appendLe32(out, 54);
    appendLe32(out, 40), appendLe32(out, pic.width), appendLe32(out, pic.height);
    appendLe16(out, 1), appendLe16(out, bits), appendLe32(out, 0), appendLe32(out, pixels);
    appendLe32(out, 2835), appendLe32(out, 2835), appendLe32(out, 0), appendLe32(out, 0);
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
    // The header has 18 bytes; these 12 stay zero but for the type, so there is no colour map and
    // the origin is 0, 0. Its last byte gives the number of alpha bits, and its clear bit 5 means
    // bottom row first.
    std::vector<uint8_t> out(12, 0);
    out[2] = 2;
    appendLe16(out, pic.width), appendLe16(out, pic.height);
    out.push_back(static_cast<uint8_t>(bits));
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
        // Maps pixel centres, not corners. From 4 rows to 2, y = 0 gives 0.5 x 4 / 2 - 0.5 = 0.5,
        // midway between rows 0 and 1. When doubling it gives -0.25, which the clamp turns into 0.
        // At the last row fy is 0, so y1 may repeat y0.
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
                // The weights add up to 1, so the blend stays within 0 to 255 and the cast loses
                // nothing.
                out.at(x, y)[c] = static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    }
    return out;
}

bool sizeAllowed(int width, int height) {
    // Widened before multiplying, since 65536 x 65536 does not fit an int. The sign checks come
    // first because a negative int would turn into a huge unsigned number.
    return width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= kPicturePixelsAtMost;
}

std::optional<int> parseInt(std::string_view text, int low, int high) {
    const char* end = text.data() + text.size();
    int value = 0;
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so at != end catches trailing text.
    // An empty text or a number too big for an int sets error.
    if (error != std::errc() || at != end || value < low || value > high) return std::nullopt;
    return value;
}

void writeByExtension(const std::string& path, const Picture& pic, int jpegQuality) {
    // Takes everything after the last dot of the whole path: out.d/name gives ".d/name", which
    // matches no writer and ends in the throw.
    size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot);
    if (strcasecmp(extension.c_str(), ".jpg") == 0) return writeJpeg(path, pic, jpegQuality);
    if (strcasecmp(extension.c_str(), ".png") == 0) return writePng(path, pic);
    if (strcasecmp(extension.c_str(), ".bmp") == 0) return writeBmp(path, pic);
    if (strcasecmp(extension.c_str(), ".tga") == 0) return writeTga(path, pic);
    throw Error("unknown extension '" + extension + "' (jpg, png, bmp or tga)");
}

} // namespace picture
