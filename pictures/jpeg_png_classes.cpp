#include "pictures/jpeg_png_classes.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "pictures/checked_size.h"
#include "cmyk.h"
#include "jpeg_reading.h"
#include "picture_limits.h"
#include "pictures/picture_memory.h"
#include "pictures/png_rows.h"
#include "pictures/read_only_file.h"
#include "pictures/read_errors.h"

void Bitmap32::SetSize(int32_t NewWidth, int32_t NewHeight) {
    const auto bytes = static_cast<size_t>(CheckedMul(CheckedMul(NewWidth, NewHeight), 4));
    if (!Bits || Capacity != bytes) {
        Bits.reset(), Capacity = 0;
        Bits = AllocatePictureBytes(bytes);
        Capacity = bytes;
    }
    Width = NewWidth;
    Height = NewHeight;
}

namespace {

// Pictures are read through a buffer of this size, never whole: a file that
// is not a picture is refused after its first bytes, whatever its size.
constexpr size_t ReadChunk = 65536;

// The fast PNG path inflates the image data in one call, so it wants the
// whole file; it gets it only once the header has passed the size rule and
// only when the file is no larger than what the pixels can explain (a
// picture's compressed data is rarely larger than its pixels).
bool ReadWholeFile(ReadOnlyFile& File, uint64_t decodedBytes, std::unique_ptr<uint8_t[]>& bytes, size_t& size) {
    if (File.Size() > decodedBytes + (uint64_t(1) << 20)) return false;
    const uint64_t at = File.Position();
    bytes = AllocatePictureBytes(size_t(File.Size()));
    File.Seek(0);
    size = File.Read(bytes.get(), size_t(File.Size()));
    File.Seek(at);
    return true;
}

} // namespace

// ---- JPEG on libjpeg-turbo, decoding straight into B, G, R, X ----

struct JpegPicture::Decoder {
    // libjpeg's source reading the file a chunk at a time.
    struct Source : jpeg_source_mgr {
        ReadOnlyFile* file;
        JOCTET buffer[ReadChunk];
    };
    jpeg_decompress_struct info{};
    JpegGuard err{};
    Source source{};
    std::unique_ptr<ReadOnlyFile> file; // the pixels are read after the stream is gone
    bool created = false;

    ~Decoder() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

namespace {

using JpegSource = JpegPicture::Decoder::Source;

void JpegSourceStart(j_decompress_ptr) {}

// At the end of the file libjpeg is handed an end marker, as its own
// sources do, and warned; JpegGuard tells a missing marker from missing data.
boolean JpegSourceFill(j_decompress_ptr info) {
    auto* src = static_cast<JpegSource*>(info->src);
    size_t got = 0;
    try {
        got = src->file->Read(src->buffer, sizeof src->buffer);
    } catch (const TextureReadError&) {
        ERREXIT(info, JERR_INPUT_EOF);
    }
    if (got == 0) {
        WARNMS(info, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF, src->buffer[1] = JPEG_EOI, got = 2;
    }
    src->next_input_byte = src->buffer;
    src->bytes_in_buffer = got;
    return TRUE;
}

void JpegSourceSkip(j_decompress_ptr info, long count) {
    auto* src = static_cast<JpegSource*>(info->src);
    if (count <= 0) return;
    if (size_t(count) <= src->bytes_in_buffer) {
        src->next_input_byte += count, src->bytes_in_buffer -= size_t(count);
        return;
    }
    src->file->Skip(uint64_t(count) - src->bytes_in_buffer);
    src->bytes_in_buffer = 0;
}

void JpegSourceTerm(j_decompress_ptr) {}

// setjmp lives in these small functions so that no C++ object with a
// destructor is ever jumped over.
bool JpegReadHeader(JpegPicture::Decoder& d) {
    if (setjmp(d.err.jump)) return false;
    d.created = true;
    jpeg_create_decompress(&d.info);
    d.info.src = &d.source;
    d.source.init_source = JpegSourceStart;
    d.source.fill_input_buffer = JpegSourceFill;
    d.source.skip_input_data = JpegSourceSkip;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = JpegSourceTerm;
    jpeg_read_header(&d.info, TRUE);
    return true;
}

bool IsCmyk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// libjpeg gives CMYK only as itself; its 4 bytes a pixel become B, G, R, X
// or R, G, B, X in place.
void CmykRowToRgb(uint8_t* row, JDIMENSION width, bool inverted, PixelOrder order) {
    const int red = order == PixelOrder::Rgbx ? 0 : 2;
    for (JDIMENSION x = 0; x < width; ++x, row += 4) {
        const CmykAsRgb c = cmykToRgb(row[0], row[1], row[2], row[3], inverted);
        row[red] = c.r, row[1] = c.g, row[2 - red] = c.b, row[3] = 0xFF;
    }
}

bool JpegReadRows(JpegPicture::Decoder& d, JSAMPARRAY rows, PixelOrder order) {
    if (setjmp(d.err.jump)) return false;
    d.info.out_color_space = IsCmyk(d.info.jpeg_color_space) ? JCS_CMYK
                             : order == PixelOrder::Rgbx     ? JCS_EXT_RGBX
                                                             : JCS_EXT_BGRX;
    jpeg_start_decompress(&d.info);
    while (d.info.output_scanline < d.info.output_height) {
        JDIMENSION at = d.info.output_scanline;
        const JDIMENSION got = jpeg_read_scanlines(&d.info, rows + at, d.info.output_height - at);
        if (got == 0) {
            std::snprintf(d.err.message, sizeof d.err.message, "no rows after row %u", at);
            return false;
        }
        if (d.info.out_color_space == JCS_CMYK)
            for (JDIMENSION y = at; y < at + got; ++y)
                CmykRowToRgb(rows[y], d.info.output_width, d.info.saw_Adobe_marker, order);
    }
    checkJpegDataComplete(d.info);
    jpeg_finish_decompress(&d.info);
    return true;
}

// The entropy-coded bytes behind the header, counted up to enough; the file
// is read from where libjpeg will go on, and put back there.
uint64_t JpegEntropyBytes(JpegPicture::Decoder& d, uint64_t enough) {
    ReadOnlyFile& file = *d.source.file;
    const uint64_t resume = file.Position();
    const JOCTET* held = d.source.next_input_byte;
    size_t heldLeft = d.source.bytes_in_buffer;
    const uint64_t counted = countJpegEntropyBytes(
        [&](uint8_t* into, size_t count) {
            if (heldLeft == 0) return file.Read(into, count);
            const size_t n = std::min(count, heldLeft);
            std::memcpy(into, held, n);
            held += n, heldLeft -= n;
            return n;
        },
        enough);
    file.Seek(resume);
    return counted;
}

} // namespace

JpegPicture::JpegPicture() : decoder_(std::make_unique<Decoder>()) {}
JpegPicture::~JpegPicture() = default;

void JpegPicture::LoadFromFile(ReadOnlyFile& File) {
    // libjpeg would speak of the end marker that its source makes up at the
    // end of the data.
    if (File.Size() == 0) throw TextureDecodeError("JPEG: the file is empty");
    Decoder& d = *decoder_;
    d.file = File.Duplicate();
    d.source.file = d.file.get();
    useJpegGuard(d.info.err, d.err);
    if (!JpegReadHeader(d)) throw TextureDecodeError(std::string("JPEG: ") + d.err.message);
    // The colour spaces libjpeg turns into B, G, R, X, and CMYK, converted here.
    const J_COLOR_SPACE space = d.info.jpeg_color_space;
    if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB && !IsCmyk(space))
        throw TextureDecodeError("JPEG: colour space of " + std::to_string(d.info.num_components) +
                                 " components not supported");
    const std::string tooLarge = jpegTooLarge(d.info, [&](uint64_t enough) { return JpegEntropyBytes(d, enough); });
    if (!tooLarge.empty()) throw TextureDecodeError("JPEG: " + tooLarge);
}

void JpegPicture::AssignTo(Bitmap32& Bitmap, PixelOrder Order) {
    Decoder& d = *decoder_;
    Bitmap.SetSize(static_cast<int32_t>(d.info.image_width), static_cast<int32_t>(d.info.image_height));
    Bitmap.Order = Order;
    std::vector<JSAMPROW> rows(static_cast<size_t>(Bitmap.Height));
    for (int32_t y = 0; y < Bitmap.Height; ++y) rows[y] = Bitmap.ScanLine(y);
    if (!JpegReadRows(d, rows.data(), Order)) throw TextureDecodeError(std::string("JPEG: ") + d.err.message);
}

// ---- PNG on libpng, decoded whole at load, as B, G, R, A or B, G, R, 255 ----

namespace {

struct PngSource {
    ReadOnlyFile* file;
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
    size_t got = 0;
    try {
        got = src->file->Read(into, count);
    } catch (const TextureReadError& error) {
        png_error(png, error.what());
    }
    if (got != count) png_error(png, "file ends inside the PNG data");
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Header, then the transforms to B, G, R, X at 8 bits; the size is checked
// before the caller allocates anything.
bool PngReadHeader(PngReader& r, PngSource& src, png_uint_32& width, png_uint_32& height) {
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
    PngSource src{&File, "", {}};
    PngReader reader;
    png_uint_32 width = 0, height = 0;
    if (!PngReadHeader(reader, src, width, height)) throw TextureDecodeError(std::string("PNG: ") + src.message);
    // The decoded size counts, 4 bytes a pixel, not the packed rows: a 1-bit
    // picture grows 32 times on the way. A size past 32 bits stays the
    // overflow error that the bitmap raises.
    CheckedMul(CheckedMul(width, height), 4);
    const std::string tooLarge = pictureTooLarge(width, height, File.Size());
    if (!tooLarge.empty()) throw TextureDecodeError("PNG: " + tooLarge);
    {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
        if (ReadWholeFile(File, uint64_t(width) * height * 4, bytes, size) &&
            DecodePlainPngRows(bytes.get(), size, decoded_))
            return;
    }
    decoded_.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = decoded_.ScanLine(static_cast<int32_t>(y));
    if (!PngReadRows(reader, src, rows.data())) throw TextureDecodeError(std::string("PNG: ") + src.message);
}

void PngPicture::AssignTo(Bitmap32& Bitmap) { Bitmap = std::move(decoded_); }
