#include "platform_pictures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "checked_size.h"
#include "cmyk.h"
#include "picture_memory.h"
#include "png_rows.h"
#include "read_only_file.h"
#include "texture_errors.h"

void Bitmap32::SetSize(int32_t NewWidth, int32_t NewHeight) {
    int32_t bytes = CheckedMul(CheckedMul(NewWidth, NewHeight), 4);
    Bits = AllocatePictureBytes(static_cast<size_t>(bytes));
    Width = NewWidth;
    Height = NewHeight;
}

namespace {

// One read of the whole file: the pictures keep their data, not the stream.
struct FileData {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

FileData ReadWholeFile(ReadOnlyFile& File) {
    FileData data{AllocatePictureBytes(size_t(File.Size())), 0};
    data.size = File.Read(data.bytes.get(), size_t(File.Size()));
    return data;
}

// Even a blank picture costs the Huffman coder at least one bit per 8 x 8
// block of each component, so a file of n bytes holds at most 8 n blocks.
// Larger claims are refused before anything of their size is allocated.
constexpr uint64_t MaxJpegBlocksPerByte = 8;
// The arithmetic coder spends next to nothing on a flat block, so there a
// file may claim more, up to this many pixels (4096 x 2048): with both
// 32-bit buffers and the coefficients of a progressive file that stays
// near 128 MB however small the file.
constexpr uint64_t ArithmeticJpegPixelBudget = uint64_t(1) << 23;
// Deflate expands one byte into at most 1032.
constexpr uint64_t MaxInflateRatio = 1032;

} // namespace

// ---- JPEG on libjpeg-turbo, decoding straight into B, G, R, X ----

struct JpegPicture::Decoder {
    struct ErrorManager : jpeg_error_mgr {
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
    };
    jpeg_decompress_struct info{};
    ErrorManager err{};
    FileData data;
    bool created = false;

    ~Decoder() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

namespace {

using JpegErrorManager = JpegPicture::Decoder::ErrorManager;

[[noreturn]] void JpegFail(j_common_ptr info) {
    auto* err = static_cast<JpegErrorManager*>(info->err);
    err->format_message(info, err->message);
    std::longjmp(err->jump, 1);
}

// Data that ends early or scans out of order are a broken file, not a
// picture to fill with grey.
void JpegMessage(j_common_ptr info, int level) {
    if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_BOGUS_PROGRESSION))
        JpegFail(info);
    if (level < 0) info->err->num_warnings++;
}

// setjmp lives in these two small functions so that no C++ object with a
// destructor is ever jumped over.
bool JpegReadHeader(JpegPicture::Decoder& d) {
    if (setjmp(d.err.jump)) return false;
    d.created = true;
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, d.data.bytes.get(), static_cast<unsigned long>(d.data.size));
    jpeg_read_header(&d.info, TRUE);
    return true;
}

bool IsCmyk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// libjpeg gives CMYK only as itself; its 4 bytes a pixel become B, G, R, X in place.
void CmykRowToBgrx(uint8_t* row, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, row += 4) {
        const CmykAsRgb c = cmykToRgb(row[0], row[1], row[2], row[3], inverted);
        row[0] = c.b, row[1] = c.g, row[2] = c.r, row[3] = 0xFF;
    }
}

bool JpegReadRows(JpegPicture::Decoder& d, JSAMPARRAY rows) {
    if (setjmp(d.err.jump)) return false;
    d.info.out_color_space = IsCmyk(d.info.jpeg_color_space) ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&d.info);
    while (d.info.output_scanline < d.info.output_height) {
        JDIMENSION at = d.info.output_scanline;
        const JDIMENSION got = jpeg_read_scanlines(&d.info, rows + at, d.info.output_height - at);
        if (got == 0) {
            std::snprintf(d.err.message, sizeof d.err.message, "no rows after row %u", at);
            return false;
        }
        if (d.info.out_color_space == JCS_CMYK)
            for (JDIMENSION y = at; y < at + got; ++y) CmykRowToBgrx(rows[y], d.info.output_width, d.info.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

// Throws when the header claims more pixels than the file can hold.
void RefuseImplausibleSize(const jpeg_decompress_struct& info, size_t fileSize) {
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    if (blocks <= MaxJpegBlocksPerByte * fileSize) return;
    const std::string size = std::to_string(info.image_width) + " x " + std::to_string(info.image_height);
    if (!info.arith_code)
        throw TextureDecodeError("JPEG: " + std::to_string(fileSize) + " bytes cannot hold " + size + " pixels");
    if (uint64_t(info.image_width) * info.image_height > ArithmeticJpegPixelBudget)
        throw TextureDecodeError("JPEG: arithmetic-coded " + size + " pixels in " + std::to_string(fileSize) +
                                 " bytes: more than " + std::to_string(ArithmeticJpegPixelBudget) +
                                 " pixels in a file this small");
}

} // namespace

JpegPicture::JpegPicture() : decoder_(std::make_unique<Decoder>()) {}
JpegPicture::~JpegPicture() = default;

void JpegPicture::LoadFromFile(ReadOnlyFile& File) {
    Decoder& d = *decoder_;
    d.data = ReadWholeFile(File);
    d.info.err = jpeg_std_error(&d.err);
    d.err.error_exit = JpegFail;
    d.err.emit_message = JpegMessage;
    if (!JpegReadHeader(d)) throw TextureDecodeError(std::string("JPEG: ") + d.err.message);
    // The colour spaces libjpeg turns into B, G, R, X, and CMYK, converted here.
    const J_COLOR_SPACE space = d.info.jpeg_color_space;
    if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB && !IsCmyk(space))
        throw TextureDecodeError("JPEG: colour space of " + std::to_string(d.info.num_components) +
                                 " components not supported");
    RefuseImplausibleSize(d.info, d.data.size);
}

void JpegPicture::AssignTo(Bitmap32& Bitmap) {
    Decoder& d = *decoder_;
    Bitmap.SetSize(static_cast<int32_t>(d.info.image_width), static_cast<int32_t>(d.info.image_height));
    std::vector<JSAMPROW> rows(static_cast<size_t>(Bitmap.Height));
    for (int32_t y = 0; y < Bitmap.Height; ++y) rows[y] = Bitmap.ScanLine(y);
    if (!JpegReadRows(d, rows.data())) throw TextureDecodeError(std::string("JPEG: ") + d.err.message);
}

// ---- PNG on libpng, decoded whole at load, as B, G, R, A or B, G, R, 255 ----

namespace {

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t position;
    char message[256];
    std::jmp_buf jump;
};

[[noreturn]] void PngFail(png_structp png, png_const_charp message) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(src->message, sizeof src->message, "%s", message);
    std::longjmp(src->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep into, size_t count) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > src->size - src->position) png_error(png, "file ends inside the PNG data");
    std::memcpy(into, src->data + src->position, count);
    src->position += count;
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Header, then the transforms to B, G, R, X at 8 bits; the size is checked
// before the caller allocates anything.
bool PngReadHeader(PngReader& r, PngSource& src, png_uint_32& width, png_uint_32& height, size_t& rowBytes) {
    if (setjmp(src.jump)) return false;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, PngFail, PngWarning);
    if (!r.png) {
        std::snprintf(src.message, sizeof src.message, "out of memory");
        return false;
    }
    r.info = png_create_info_struct(r.png);
    if (!r.info) png_error(r.png, "out of memory");
    png_set_read_fn(r.png, &src, PngRead);
    // Only the pixels and their transparency are used. Every other chunk is
    // skipped unread: libpng would allocate the length a text or palette
    // suggestion chunk claims before reading it (1 GB for a 99-byte file).
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(r.png, r.info);
    int depth, colour, interlace;
    png_get_IHDR(r.png, r.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    rowBytes = png_get_rowbytes(r.png, r.info);
    png_set_expand(r.png);
    png_set_scale_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    return true;
}

bool PngReadRows(PngReader& r, PngSource& src, png_bytepp rows) {
    if (setjmp(src.jump)) return false;
    png_read_image(r.png, rows);
    png_read_end(r.png, nullptr);
    return true;
}

} // namespace

void PngPicture::LoadFromFile(ReadOnlyFile& File) {
    const FileData data = ReadWholeFile(File);
    PngSource src{data.bytes.get(), data.size, 0, "", {}};
    PngReader reader;
    png_uint_32 width = 0, height = 0;
    size_t rowBytes = 0;
    if (!PngReadHeader(reader, src, width, height, rowBytes)) throw TextureDecodeError(std::string("PNG: ") + src.message);
    if (uint64_t(rowBytes) * height > MaxInflateRatio * data.size)
        throw TextureDecodeError("PNG: " + std::to_string(data.size) + " bytes cannot hold " + std::to_string(width) +
                                 " x " + std::to_string(height) + " pixels");
    decoded_.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (DecodePlainPngRows(data.bytes.get(), data.size, decoded_)) return;
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = decoded_.ScanLine(static_cast<int32_t>(y));
    if (!PngReadRows(reader, src, rows.data())) throw TextureDecodeError(std::string("PNG: ") + src.message);
}

void PngPicture::AssignTo(Bitmap32& Bitmap) { Bitmap = std::move(decoded_); }
