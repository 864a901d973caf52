// The PNG rows decoded without libpng beside libpng's own decode with the
// reader's transforms, on PNGs of every colour type, depth and filter, on
// the fuzz corpus seeds, and on damaged files, where libpng must decide.
#include "pictures/png_rows.h"

#include <gtest/gtest.h>

#include "pictures/png_unfilter.h"

#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "allocation_watch.h"
#include "pictures/picture.h"
#include "pictures/texture_picture.h"
#include "pictures/jpeg_png_classes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Describes one PNG for Write to produce. The defaults give a picture without transparency or
// interlacing, so a table entry names only what sets it apart. alphaCount applies to palettes and
// key to grey or RGB pictures, because a tRNS chunk holds different data for each.
struct PictureKind {
    const char* what;
    uint32_t width, height;
    int depth, colour;
    int filters = PNG_ALL_FILTERS;
    int paletteSize = 0; // for indexed pictures
    int alphaCount = 0;  // tRNS entries of a palette
    bool key = false;    // tRNS of a grey or RGB picture
    int interlace = PNG_INTERLACE_NONE;
};

// libpng's write callback: the io pointer is the Bytes object passed to png_set_write_fn, so the
// file grows in memory as libpng emits it.
void Append(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Samples that repeat often enough to hit a tRNS key and vary enough for
// every filter; indices run past the palette only when asked to.
Bytes Write(const PictureKind& s) {
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write " << s.what;
        return {};
    }
    png_set_write_fn(png, &file, Append, nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.colour, s.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // With PNG_ALL_FILTERS libpng chooses a filter for each row; the entries that name a single
    // filter leave it no choice.
    png_set_filter(png, 0, s.filters);
    // At least one element even for pictures without a palette, so that data() points at
    // something.
    std::vector<png_color> palette(size_t(std::max(s.paletteSize, 1)));
    // The casts wrap modulo 256: entry 7 becomes 259 - 256 = 3, 255 - 77 = 178 and 49.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = {uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * i)};
    if (s.colour == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), s.paletteSize);
    Bytes alpha(size_t(std::max(s.alphaCount, 1)));
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i * 53 + 7);
    png_color_16 key{};
    // One below the largest sample for depths under 16: 254 at 8 bits, 14 at 4 bits.
    key.gray = uint16_t(s.depth == 16 ? 0x1234 : (1 << s.depth) - 2);
    key.red = uint16_t(s.depth == 16 ? 0x1234 : 3), key.green = uint16_t(s.depth == 16 ? 0x5678 : 5), key.blue = 7;
    // One call serves both kinds of transparency: for a palette libpng takes the alpha array, for
    // a grey or RGB picture the key colour.
    if (s.alphaCount > 0 || s.key) png_set_tRNS(png, info, alpha.data(), s.alphaCount, &key);
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<Bytes> rows(s.height, Bytes(rowBytes));
    // How many values a packed sample or a palette index may take. A 2-bit palette of 3 entries
    // gives 3, so index 3 is not written even though two bits could hold it.
    const int largest = s.colour == PNG_COLOR_TYPE_PALETTE ? s.paletteSize : 1 << std::min(s.depth, 8);
    for (uint32_t y = 0; y < s.height; ++y)
        for (size_t i = 0; i < rowBytes; ++i) {
            uint32_t v = uint32_t(i * 7 + y * 13 + (i * y) % 5);
            if ((i + y) % 9 == 0) v = 0x12 + (i % 2) * (0x34 - 0x12); // the 16-bit keys, byte by byte
            // On the bytes picked here an 8-bit grey sample equals the key, 254. In other 8-bit
            // pictures the byte is 3, 5 or 7 for i % 3 of 0, 1 or 2, the red, green and blue parts
            // of the RGB key.
            if (s.depth == 8 && (i + y) % 11 == 0) v = s.colour == PNG_COLOR_TYPE_GRAY ? key.gray : 3 + 2 * (i % 3);
            if (s.depth < 8) {
                const int perByte = 8 / s.depth;
                uint32_t packed = 0;
                // The leftmost pixel ends up in the highest bits, as PNG packs them. For 2-bit
                // grey at i = 0, y = 0 the samples are 0, 1, 2, 3 and the byte is 0x1B. Bits
                // beyond the picture's width in the last byte are filled as well.
                for (int k = 0; k < perByte; ++k)
                    packed = packed << s.depth | (uint32_t(i * perByte + k + y) * 5 % uint32_t(largest));
                v = packed;
            } else if (s.colour == PNG_COLOR_TYPE_PALETTE) {
                // Keeps 8-bit indices inside the palette; DecodePlainPngRows gives up on a picture
                // with an index beyond it.
                v %= uint32_t(largest);
            }
            rows[y][i] = uint8_t(v);
        }
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows) pointers.push_back(row.data());
    // png_write_image goes through the interlace passes itself, so the Adam7 picture needs no loop
    // of its own.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

// A read position in a file held in memory. The read callback keeps at no greater than the file's
// size, so size() - at cannot wrap around.
struct Source {
    const Bytes* file;
    size_t at;
};

// libpng with the reader's transforms: rows top first, B, G, R, A or X.
std::optional<Bytes> LibpngPixels(const Bytes& file) {
    Source src{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Damaged files are ordinary input here, so errors jump back without printing anything and
    // warnings are dropped.
    png_set_error_fn(
        png, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); }, [](png_structp, png_const_charp) {});
    // pixels and rows are declared ahead of setjmp, so a jump back from a libpng error stays
    // within their scope.
    Bytes pixels;
    std::vector<png_bytep> rows;
    // Errors raised by the calls below land here and become nullopt, which the tests read as
    // libpng refusing the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_set_read_fn(png, &src, [](png_structp p, png_bytep into, size_t n) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        if (n > s->file->size() - s->at) png_error(p, "short");
        std::memcpy(into, s->file->data() + s->at, n);
        s->at += n;
    });
    // The count of -1 extends the rule to the ancillary chunks libpng knows, tRNS excepted, so
    // their contents are skipped rather than parsed.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    // Palettes, samples under 8 bits and tRNS become full samples, with alpha where there is
    // transparency. This matches what ExpandRow does by hand.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    // Adds a byte only where there is no alpha yet, so each pixel ends up four bytes wide, as the
    // buffer size below assumes.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    pixels.resize(width * height * 4);
    // The rows point into pixels, so it must have its final size before the first pointer is
    // taken.
    for (size_t y = 0; y < height; ++y) rows.push_back(pixels.data() + y * width * 4);
    png_read_image(png, rows.data());
    // Reads on through IEND. Without it, damage that comes after the image data would go unnoticed
    // and the reference would accept files it should refuse.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

struct Plain {
    bool decoded;
    Bytes pixels; // rows top first
};

Plain OurPixels(const Bytes& file) {
    Bitmap32 bitmap;
    Plain out{DecodePlainPngRows(file.data(), file.size(), bitmap), {}};
    // Given up, the bitmap is as it was.
    if (!out.decoded) {
        EXPECT_TRUE(!bitmap.Bits && bitmap.Width == 0 && bitmap.Height == 0);
    }
    // ScanLine hides the bottom-up order of the buffer, so the result lines up with LibpngPixels.
    // After a refusal Height is 0 and pixels stays empty.
    for (int32_t y = 0; y < bitmap.Height; ++y)
        out.pixels.insert(out.pixels.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + size_t(bitmap.Width) * 4);
    return out;
}

// The pictures under 8 bits have widths that do not fill their last byte: 37 one-bit pixels take 5
// bytes and leave 3 bits over. One-pixel-wide pictures have rows without any left neighbour for
// the filters to use.
const PictureKind PictureKinds[] = {
    {"grey 1-bit", 37, 5, 1, PNG_COLOR_TYPE_GRAY},
    {"grey 2-bit", 19, 6, 2, PNG_COLOR_TYPE_GRAY},
    {"grey 4-bit with a key", 21, 7, 4, PNG_COLOR_TYPE_GRAY, PNG_ALL_FILTERS, 0, 0, true},
    {"grey 8-bit", 33, 9, 8, PNG_COLOR_TYPE_GRAY},
    {"grey 8-bit with a key", 33, 9, 8, PNG_COLOR_TYPE_GRAY, PNG_ALL_FILTERS, 0, 0, true},
    {"grey 16-bit with a key", 17, 8, 16, PNG_COLOR_TYPE_GRAY, PNG_ALL_FILTERS, 0, 0, true},
    {"grey and alpha 8-bit", 29, 6, 8, PNG_COLOR_TYPE_GRAY_ALPHA},
    {"grey and alpha 16-bit", 13, 5, 16, PNG_COLOR_TYPE_GRAY_ALPHA},
    {"RGB 8-bit", 31, 11, 8, PNG_COLOR_TYPE_RGB},
    {"RGB 8-bit with a key", 31, 11, 8, PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS, 0, 0, true},
    {"RGB 16-bit", 15, 6, 16, PNG_COLOR_TYPE_RGB},
    {"RGB 16-bit with a key", 15, 6, 16, PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS, 0, 0, true},
    {"RGBA 8-bit", 27, 10, 8, PNG_COLOR_TYPE_RGB_ALPHA},
    {"RGBA 16-bit", 9, 4, 16, PNG_COLOR_TYPE_RGB_ALPHA},
    {"palette 1-bit", 45, 3, 1, PNG_COLOR_TYPE_PALETTE, PNG_ALL_FILTERS, 2},
    {"palette 2-bit with alpha", 23, 4, 2, PNG_COLOR_TYPE_PALETTE, PNG_ALL_FILTERS, 3, 2},
    {"palette 4-bit", 25, 5, 4, PNG_COLOR_TYPE_PALETTE, PNG_ALL_FILTERS, 16},
    {"palette 8-bit with alpha", 40, 12, 8, PNG_COLOR_TYPE_PALETTE, PNG_ALL_FILTERS, 200, 77},
    {"palette 8-bit, every entry", 64, 8, 8, PNG_COLOR_TYPE_PALETTE, PNG_ALL_FILTERS, 256, 256},
    {"RGB, filter none", 20, 6, 8, PNG_COLOR_TYPE_RGB, PNG_FILTER_NONE},
    {"RGB, filter sub", 20, 6, 8, PNG_COLOR_TYPE_RGB, PNG_FILTER_SUB},
    {"RGB, filter up", 20, 6, 8, PNG_COLOR_TYPE_RGB, PNG_FILTER_UP},
    {"RGB, filter average", 20, 6, 8, PNG_COLOR_TYPE_RGB, PNG_FILTER_AVG},
    {"RGBA, filter Paeth", 20, 6, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_PAETH},
    {"RGBA 16-bit, filter Paeth", 20, 6, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_PAETH},
    {"grey 1-bit, filter Paeth", 70, 6, 1, PNG_COLOR_TYPE_GRAY, PNG_FILTER_PAETH},
    {"one pixel", 1, 1, 8, PNG_COLOR_TYPE_RGB},
    {"one column", 1, 40, 8, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_FILTER_AVG},
};

TEST(PlainPngRows, SamePixelsAsLibpngOnEveryKindOfPicture) {
    for (const PictureKind& s : PictureKinds) {
        SCOPED_TRACE(s.what);
        const Bytes file = Write(s);
        const std::optional<Bytes> reference = LibpngPixels(file);
        // A file libpng itself refuses would leave nothing to compare with, so that ends the test
        // instead of dereferencing an empty optional.
        ASSERT_TRUE(reference);
        const Plain ours = OurPixels(file);
        EXPECT_TRUE(ours.decoded);
        EXPECT_EQ(ours.pixels, *reference);
    }
}

// Declared early because OwnPng builds its file from chunks; the definition stands with the other
// helpers that edit files.
Bytes Chunk(const char* type, const Bytes& data);

// A PNG of our own making: every row's filter type named, its filtered bytes
// drawn at random, so that the rows unfilter to whatever the filters make of
// them. Every second row's bytes are 0 or 1: its pixels then lie close to
// their neighbours, and the Paeth predictor often meets ties.
Bytes OwnPng(uint32_t width, int depth, int colour, const std::vector<uint8_t>& filters, uint32_t seed) {
    const int channels = colour == PNG_COLOR_TYPE_RGB          ? 3
                         : colour == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                         : colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                               : 1;
    // Rounded up to whole bytes: 37 pixels of one bit are 37 bits, (37 + 7) / 8 = 5 bytes.
    const size_t rowBytes = (size_t(width) * channels * depth + 7) / 8;
    // The seed is passed in and the generator's sequence is fixed by the C++ standard, so a
    // failing case can be repeated exactly.
    std::mt19937 random(seed);
    Bytes raw;
    for (size_t y = 0; y < filters.size(); ++y) {
        // Each row begins with its filter type, as in the inflated data of a real PNG; the bytes
        // after it count as already filtered.
        raw.push_back(filters[y]);
        for (size_t i = 0; i < rowBytes; ++i) raw.push_back(uint8_t(y % 2 ? random() & 1 : random()));
    }
    // compressBound is the worst case, so compress2 has room even for random bytes that do not
    // shrink. The buffer is then cut to the size actually written.
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    // compress2 writes a stream with zlib's 32 KiB window, which DecodePlainPngRows accepts for
    // any amount of data.
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) ADD_FAILURE() << "zlib";
    packed.resize(packedSize);
    const auto be32 = [](Bytes& out, uint32_t v) {
        for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(v >> shift));
    };
    Bytes header;
    be32(header, width), be32(header, uint32_t(filters.size()));
    // The three zeros are the compression method, the filter method and no interlacing.
    header.insert(header.end(), {uint8_t(depth), uint8_t(colour), 0, 0, 0});
    Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto add = [&file](const Bytes& chunk) { file.insert(file.end(), chunk.begin(), chunk.end()); };
    add(Chunk("IHDR", header));
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        // Every index the depth can name has its entry, some of them alpha.
        const size_t entries = size_t(1) << depth;
        // The alpha list covers a little over half the palette and never exceeds it: 2 of 2
        // entries at depth 1, 129 of 256 at depth 8. The entries without alpha must come out
        // opaque.
        Bytes palette(entries * 3), alpha(entries / 2 + 1);
        for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(random());
        for (uint8_t& a : alpha) a = uint8_t(random());
        // The order matters: tRNS refers to palette entries, so ReadTransparency refuses it while
        // no palette has been read, and both must come before IDAT.
        add(Chunk("PLTE", palette));
        add(Chunk("tRNS", alpha));
    }
    add(Chunk("IDAT", packed));
    add(Chunk("IEND", {}));
    return file;
}

// Runs Check once on each set of instructions the row functions are compiled
// for that this processor has, then leaves them on the widest again.
template <class Check>
void OnEveryInstructionSet(Check check) {
    const struct {
        PngRowInstructions instructions;
        const char* name;
    } sets[] = {{PngRowInstructions::Baseline, "x86-64 baseline"},
                {PngRowInstructions::Sse41, "SSE4.1"},
                {PngRowInstructions::Avx2, "AVX2"}};
    for (const auto& set : sets) {
        SCOPED_TRACE(set.name);
        // The choice is shared state that the decoder consults, not an argument to it. A false
        // result means this processor lacks the set, which is skipped rather than counted as a
        // failure.
        if (!UsePngRowInstructions(set.instructions)) {
            std::printf("this processor has no %s\n", set.name);
            continue;
        }
        // A failed ASSERT inside check returns only from the lambda, so the remaining sets and the
        // reset after the loop still run.
        check();
    }
    // Later tests in this process would otherwise keep decoding with whichever set was tried last.
    EXPECT_TRUE(UsePngRowInstructions(WidestPngRowInstructions()));
}

// Each filter type on every kind of pixel the filters see (1 to 8 bytes
// apart, or a byte of several pixels), at widths that leave rows of one
// pixel, of a few, and of many, each filter over a row of full bytes and
// one of near ones.
TEST(PlainPngRows, SamePixelsAsLibpngForEveryFilterOnEveryPixelSize) {
    const struct {
        int depth, colour;
    } kinds[] = {
        {1, PNG_COLOR_TYPE_GRAY},        {2, PNG_COLOR_TYPE_GRAY},       {4, PNG_COLOR_TYPE_GRAY},
        {8, PNG_COLOR_TYPE_GRAY},        {16, PNG_COLOR_TYPE_GRAY},      {8, PNG_COLOR_TYPE_GRAY_ALPHA},
        {16, PNG_COLOR_TYPE_GRAY_ALPHA}, {8, PNG_COLOR_TYPE_RGB},        {16, PNG_COLOR_TYPE_RGB},
        {8, PNG_COLOR_TYPE_RGB_ALPHA},   {16, PNG_COLOR_TYPE_RGB_ALPHA}, {1, PNG_COLOR_TYPE_PALETTE},
        {2, PNG_COLOR_TYPE_PALETTE},     {4, PNG_COLOR_TYPE_PALETTE},    {8, PNG_COLOR_TYPE_PALETTE},
    };
    // Each type twice in a row and after each other type.
    std::vector<uint8_t> filters;
    // 25 groups of three make 75 rows. The type in then fills two neighbouring rows, one even and
    // one odd, so each filter meets both the fully random bytes and those of 0 or 1.
    for (uint8_t first = 0; first < 5; ++first)
        for (uint8_t then = 0; then < 5; ++then) filters.insert(filters.end(), {first, then, then});
    OnEveryInstructionSet([&] {
        // Starts again at 1 for each instruction set, so all of them decode the same files.
        uint32_t seed = 1;
        for (const auto& kind : kinds)
            for (uint32_t width : {1u, 2u, 3u, 5u, 8u, 37u}) {
                SCOPED_TRACE("colour type " + std::to_string(kind.colour) + ", " + std::to_string(kind.depth) +
                             " bits, " + std::to_string(width) + " wide");
                const Bytes file = OwnPng(width, kind.depth, kind.colour, filters, seed++);
                const std::optional<Bytes> reference = LibpngPixels(file);
                ASSERT_TRUE(reference);
                const Plain ours = OurPixels(file);
                EXPECT_TRUE(ours.decoded);
                EXPECT_EQ(ours.pixels, *reference);
            }
    });
}

// A photograph-like picture through the tools' writer, whose libpng chooses
// the filters row by row: the plain path's case in the viewer.
TEST(PlainPngRows, SamePixelsAsLibpngOnAPictureOfTheToolsWriter) {
    picture::Picture pic(301, 67);
    std::mt19937 random(7);
    // Smooth ramps with a little noise. Blue reaches 300 * 66 / 64 = 309 before the noise and so
    // wraps past 255 near the far corner, which adds a hard edge.
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            pic.set(x, y, uint8_t(x / 2 + (random() & 15)), uint8_t(y * 3 + (random() & 7)),
                    uint8_t((x * y) / 64 + (random() & 3)));
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "png_rows_tools_writer.png";
    picture::writePng(path.string(), pic);
    std::ifstream in(path, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), {}};
    // Decoded once, outside the loop over instruction sets, because the choice of set affects only
    // our own row functions.
    const std::optional<Bytes> reference = LibpngPixels(file);
    ASSERT_TRUE(reference);
    OnEveryInstructionSet([&] {
        const Plain ours = OurPixels(file);
        EXPECT_TRUE(ours.decoded);
        EXPECT_EQ(ours.pixels, *reference);
    });
}

// The inflated rows lie in the picture's own buffer: beside the pixels the
// decode holds the image data and a row or two, never a second picture.
TEST(PlainPngRows, InflatesIntoThePicturesOwnBuffer) {
    for (int colour : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_GRAY}) {
        SCOPED_TRACE("colour type " + std::to_string(colour));
        const uint32_t side = 512;
        const PictureKind kind{"large", side, side, 8, colour};
        const Bytes file = Write(kind);
        const size_t pixels = size_t(side) * side * 4;
        const size_t channels = colour == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colour == PNG_COLOR_TYPE_RGB ? 3 : 1;
        // One filter byte is added to each row. For RGBA that makes the rows larger than the
        // pixels, 512 * 2049 = 1049088 against 1048576 bytes, hence the maximum in the bound
        // below.
        const size_t filtered = side * (side * channels + 1);
        Bitmap32 bitmap;
        // Created after the file has been built and just before the decode, the only work to be
        // measured.
        test_support::AllocationWatch watch;
        ASSERT_TRUE(DecodePlainPngRows(file.data(), file.size(), bitmap));
        // file.size() covers the joined IDAT data, and 64 KiB the two rows and the decompressor. A
        // separate buffer for the inflated rows would break the bound even for grey, where it
        // takes 512 * 513 = 262656 bytes.
        EXPECT_LE(watch.peak(), std::max(pixels, filtered) + file.size() + 64 * 1024);
    }
}

// Flipping a bit changes the byte whatever its value, and the stored checksum is left alone, so
// the two no longer agree. at() throws if the offset lies outside the file.
void Bump(Bytes& file, size_t at) { file.at(at) ^= 0x40; }

// Offset of the first chunk of this type, 0 if none.
size_t ChunkAt(const Bytes& file, const char* type) {
    // Starts behind the 8-byte signature, which is why 0 can stand for "none". The 12 bytes are a
    // chunk's length, type and checksum, the least it can occupy.
    for (size_t at = 8; at + 12 <= file.size();) {
        if (std::memcmp(file.data() + at + 4, type, 4) == 0) return at;
        // The length is stored high byte first and counts only the data, so the other 12 bytes are
        // added to reach the next chunk.
        at += 12 + (size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3]);
    }
    return 0;
}

Bytes Chunk(const char* type, const Bytes& data) {
    Bytes c{uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8), uint8_t(data.size())};
    for (int i = 0; i < 4; ++i) c.push_back(uint8_t(type[i]));
    for (uint8_t b : data) c.push_back(b);
    // The checksum covers type and data but not the length, so the first 4 bytes are left out.
    const uLong crc = crc32(0, c.data() + 4, uInt(c.size() - 4));
    for (int shift : {24, 16, 8, 0}) c.push_back(uint8_t(crc >> shift));
    return c;
}

// Takes the file by value, so the caller's copy stays intact for the next case.
Bytes Inserted(Bytes file, size_t at, const Bytes& chunk) {
    file.insert(file.begin() + long(at), chunk.begin(), chunk.end());
    return file;
}

// Files libpng must judge: the plain path gives up, and the reader then
// loads or refuses exactly as libpng does (so does it on the plain ones).
TEST(PlainPngRows, LeavesEveryOtherFileToLibpng) {
    const PictureKind rgb{"RGB", 24, 8, 8, PNG_COLOR_TYPE_RGB};
    const PictureKind indexed{"palette", 24, 8, 8, PNG_COLOR_TYPE_PALETTE, PNG_ALL_FILTERS, 4};
    const Bytes plain = Write(rgb);
    const size_t idat = ChunkAt(plain, "IDAT"), iend = ChunkAt(plain, "IEND");
    const struct {
        const char* what;
        Bytes file;
        // Whether DecodePlainPngRows is expected to decode the file itself; false means it must
        // leave it to libpng.
        bool plain = false;
    } cases[] = {
        {"text after the image data", Inserted(plain, iend, Chunk("tEXt", {'a', 0, 'b'})), true},
        {"interlaced",
         Write({"interlaced", 24, 8, 8, PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS, 0, 0, false, PNG_INTERLACE_ADAM7})},
        {"IDAT checksum damaged",
         [&] {
             Bytes f = plain;
             // IEND directly follows the image data, so the byte before it is the last one of the
             // IDAT checksum.
             Bump(f, iend - 1);
             return f;
         }()},
        {"IDAT data damaged",
         [&] {
             Bytes f = plain;
             // Offset 20 is 12 bytes into the data, past the chunk's 8 bytes of length and type.
             Bump(f, idat + 20);
             return f;
         }()},
        {"no IEND", Bytes(plain.begin(), plain.begin() + long(iend))},
        {"IEND checksum damaged",
         [&] {
             Bytes f = plain;
             Bump(f, f.size() - 1);
             return f;
         }()},
        {"damaged text after the image data",
         [&] {
             Bytes f = Inserted(plain, iend, Chunk("tEXt", {'a', 0, 'b'}));
             // The text chunk now starts at iend and its data at iend + 8, so this hits the zero
             // between keyword and text. Ancillary chunks after the image data have their
             // checksums compared too.
             Bump(f, iend + 9);
             return f;
         }()},
        {"unknown critical chunk after the image data", Inserted(plain, iend, Chunk("ABCD", {1}))},
        {"a second run of image data",
         Inserted(Inserted(plain, iend, Chunk("IDAT", {0})), iend, Chunk("tEXt", {'a', 0, 'b'}))},
        {"empty IDAT after the data", Inserted(plain, iend, Chunk("IDAT", {}))},
        {"an index beyond the palette",
         [&] {
             PictureKind s = indexed;
             // Written with 256 entries so that the pixels use high indices; the palette is then
             // swapped for a shorter one.
             s.paletteSize = 256;
             Bytes f = Write(s);
             const size_t plte = ChunkAt(f, "PLTE");
             // Keeps the first 30 bytes of palette data, 10 entries, and gives them a valid
             // checksum. The chunk walk therefore succeeds and only ExpandRow meets the bad index.
             Bytes shorter = Chunk("PLTE", Bytes(f.begin() + long(plte) + 8, f.begin() + long(plte) + 8 + 30));
             // Removes the whole old chunk: 12 bytes around 256 * 3 = 768 bytes of data.
             f.erase(f.begin() + long(plte), f.begin() + long(plte) + 12 + 768);
             return Inserted(f, plte, shorter);
         }()},
        {"tRNS longer than the palette",
         [&] {
             Bytes f = Write(indexed);
             // Five alpha values for a palette of four entries, inserted before the image data,
             // where a tRNS chunk belongs.
             return Inserted(f, ChunkAt(f, "IDAT"), Chunk("tRNS", {1, 2, 3, 4, 5}));
         }()},
        {"damaged tRNS",
         [&] {
             Bytes f = Write(indexed);
             const size_t at = ChunkAt(f, "IDAT");
             f = Inserted(f, at, Chunk("tRNS", {1, 2}));
             // The inserted chunk now begins at at, so this changes its first alpha value.
             Bump(f, at + 8);
             return f;
         }()},
    };
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "png_rows_test";
    std::filesystem::create_directories(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OurPixels(c.file).decoded, c.plain);
        const std::string path = (dir / "face.png").string();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is loaded. Each case overwrites the previous one.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()), long(c.file.size()));
        TexturePicture image;
        const bool loaded = image.LoadFromImageFile(path);
        const std::optional<Bytes> reference = LibpngPixels(c.file);
        // Whether the plain path decoded the file or libpng took over, the reader must accept
        // exactly what the reference accepts.
        ASSERT_EQ(loaded, reference.has_value()) << image.Refusal;
        if (!loaded) continue;
        Bytes ours; // TexturePicture keeps R, G, B, A bottom row first
        const size_t row = size_t(image.Width) * 4;
        // Runs from the last stored row down to row 0, which puts the top row first as in the
        // reference.
        for (int32_t y = image.Height; y-- > 0;)
            for (size_t i = 0; i < row; i += 4) {
                const uint8_t* p = image.Pixels.get() + size_t(y) * row + i;
                // Swaps red and blue to get the reference's B, G, R, A order; the fourth byte
                // stays where it is.
                ours.insert(ours.end(), {p[2], p[1], p[0], p[3]});
            }
        EXPECT_EQ(ours, *reference);
    }
}

Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(PlainPngRows, SamePixelsAsLibpngOnTheFuzzSeeds) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "png_rows_seeds";
    // Clears what an earlier run left behind, so that only freshly made seeds are compared.
    std::filesystem::remove_all(dir);
    // FUZZ_SEEDS is run as a command with the folder as its argument; it must exit with 0 and
    // leave the PNG seeds in a subfolder named png.
    ASSERT_EQ(std::system((std::string(FUZZ_SEEDS) + " " + dir.string()).c_str()), 0);
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "png")) {
        SCOPED_TRACE(entry.path().string());
        const Bytes file = ReadAll(entry.path());
        const std::optional<Bytes> reference = LibpngPixels(file);
        // The seeds are meant to be valid pictures, so a refusal by libpng is a failure here and
        // not a case to skip.
        ASSERT_TRUE(reference);
        const Plain ours = OurPixels(file);
        EXPECT_TRUE(ours.decoded);
        EXPECT_EQ(ours.pixels, *reference);
        ++seen;
    }
    // An empty folder would otherwise let the test pass without comparing anything.
    EXPECT_GT(seen, 0);
}

} // namespace
