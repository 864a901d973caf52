/*
 * Turns a JPEG or PNG into pixels by driving each library through its own sequence: header, output
 * format, allocation, then rows. Three decoders flip the picture through a table of row pointers,
 * the simplified libpng one through a negative stride. The file's bytes stay in a local vector
 * until decoding ends, because the libraries read from that memory. Errors that a library reports
 * as fatal end in Broken, which aborts, so no decoder carries a cleanup path for them.
 */
#include "bare_decoders.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <spng.h>

#include "sample_pictures.h"

namespace bench {

namespace {

// Entry y points at the place of image row y, counted from the top: for 2 x 3 pixels the stride is
// 8 and the offsets are 16, 8, 0. The pointers refer to picture.pixels, so call Allocate first and
// don't reallocate while they are in use.
std::vector<uint8_t*> BottomUpRows(RgbaPicture& picture) {
    std::vector<uint8_t*> rows(size_t(picture.height));
    const size_t stride = size_t(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y)
        rows[size_t(y)] = picture.pixels.get() + (size_t(picture.height) - 1 - y) * stride;
    return rows;
}

void Allocate(RgbaPicture& picture, int width, int height) {
    picture.width = width;
    picture.height = height;
    // Left uninitialised, so the decoder must write every byte. The cast comes first to keep the
    // product in size_t.
    picture.pixels = std::make_unique_for_overwrite<uint8_t[]>(size_t(width) * height * 4);
}

// The pictures are our own and sound: a failure means a broken benchmark,
// and no exception may cross the C libraries.
[[noreturn]] void Broken(const char* library, const char* message) {
    std::fprintf(stderr, "bench: %s: %s\n", library, message);
    std::abort();
}

// libjpeg requires that error_exit never return to it; Broken's abort ensures that.
[[noreturn]] void JpegFail(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    Broken("libjpeg", message);
}

struct PngMemory {
    const uint8_t* data;
    size_t size, position;
};

void PngRead(png_structp png, png_bytep into, size_t count) {
    auto* source = static_cast<PngMemory*>(png_get_io_ptr(png));
    // position never exceeds size, so this subtraction cannot wrap, whereas position + count
    // could.
    if (count > source->size - source->position) png_error(png, "file ends inside the PNG data");
    std::memcpy(into, source->data + source->position, count);
    source->position += count;
}

[[noreturn]] void PngFail(png_structp, png_const_charp message) { Broken("libpng", message); }

} // namespace

RgbaPicture DecodeJpegBare(const std::string& path) {
    const std::vector<uint8_t> file = ReadFile(path);
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    err.error_exit = JpegFail;
    jpeg_create_decompress(&info);
    RgbaPicture picture;
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // Goes between the two calls: jpeg_read_header sets a default colour space, and
    // jpeg_start_decompress fixes the output format.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    Allocate(picture, int(info.output_width), int(info.output_height));
    std::vector<uint8_t*> rows = BottomUpRows(picture);
    // One call may deliver fewer rows than asked for, so each resumes at output_scanline, which
    // the library advances.
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows.data() + info.output_scanline, info.output_height - info.output_scanline);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

RgbaPicture DecodePngBare(const std::string& path) {
    const std::vector<uint8_t> file = ReadFile(path);
    PngMemory source{file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, nullptr);
    png_infop info = png_create_info_struct(png);
    RgbaPicture picture;
    png_set_read_fn(png, &source, PngRead);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // Adds opaque alpha only where there is none; alpha that png_set_expand made from a tRNS chunk
    // stays.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    Allocate(picture, int(png_get_image_width(png, info)), int(png_get_image_height(png, info)));
    std::vector<uint8_t*> rows = BottomUpRows(picture);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return picture;
}

RgbaPicture DecodePngSimplified(const std::string& path) {
    const std::vector<uint8_t> file = ReadFile(path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) Broken("libpng", image.message);
    image.format = PNG_FORMAT_RGBA;
    RgbaPicture picture;
    Allocate(picture, int(image.width), int(image.height));
    // A negative stride: the bottom row first.
    const png_int_32 stride = -png_int_32(PNG_IMAGE_ROW_STRIDE(image));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.get(), stride, nullptr)) Broken("libpng", image.message);
    return picture;
}

RgbaPicture DecodeSpng(const std::string& path) {
    const std::vector<uint8_t> file = ReadFile(path);
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx) Broken("libspng", "no context");
    spng_ihdr ihdr{};
    size_t bytes = 0;
    const auto check = [](int error) {
        if (error != 0) Broken("libspng", spng_strerror(error));
    };
    check(spng_set_png_buffer(ctx, file.data(), file.size()));
    check(spng_get_ihdr(ctx, &ihdr));
    check(spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &bytes));
    RgbaPicture picture;
    Allocate(picture, int(ihdr.width), int(ihdr.height));
    // Progressive mode only prepares here, hence the null buffer; the loop below fetches the rows.
    check(spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
    std::vector<uint8_t*> rows = BottomUpRows(picture);
    const size_t stride = size_t(picture.width) * 4;
    spng_row_info info{};
    int error = 0;
    while ((error = spng_get_row_info(ctx, &info)) == 0) {
        // Indexed by row_num, not a counter, since an interlaced image visits rows out of order
        // and repeatedly.
        error = spng_decode_row(ctx, rows[info.row_num], stride);
        if (error != 0) break;
    }
    // SPNG_EOI is nonzero but marks the normal end, so it must not reach check.
    if (error != SPNG_EOI) check(error);
    spng_ctx_free(ctx);
    return picture;
}

} // namespace bench
