// The readers on small files written here, byte by byte, and the JPEG and PNG
// paths on files written with libjpeg and libpng.
#include "gl_bmp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "allocation_watch.h"
#include "byte_order.h"
#include "pictures/checked_size.h"
#include "jpeg_writer.h"
#include "pictures/picture.h"
#include "pictures/jpeg_png_classes.h"

// The largest single allocation, to show that a header claiming a huge
// picture allocates nothing of that size.
static test_support::AllocationWatch allocations;

namespace {

using Bytes = std::vector<uint8_t>;

using byte_order::appendLe16;
using byte_order::appendLe32;

// A colour per pixel, different in every channel, that tests can recompute.
struct Rgb {
    uint8_t r, g, b;
};
// Channel sums are cut to 8 bits. Colour(2, 1) is 53, 152, 235, so swapped channels or a shifted
// row show up as a mismatch rather than an equal value.
Rgb Colour(int x, int y) { return {uint8_t(10 + x * 20 + y * 3), uint8_t(100 + x + y * 50), uint8_t(250 - x * 7 - y)}; }

// Builds a BMP file in memory. Cases set fields by designated initialisers, which C++ wants in
// declaration order, and leave the rest at a 1 x 1, 24-bit, uncompressed picture. Nothing here
// checks that the fields agree with the rows, which is what lets a case describe a broken file.
struct Bmp {
    int32_t width = 1, height = 1;
    uint16_t bits = 24;
    // headerSize is the value written into the header's first field. With 12 the 40 bytes are
    // still written, so that case tests the field alone. An imageSize of 0 makes the reader work
    // out the size from the row stride.
    uint32_t compression = 0, imageSize = 0, coloursUsed = 0, headerSize = 40;
    std::vector<uint32_t> masks = {};   // behind the 40 bytes
    std::vector<uint32_t> palette = {}; // words B | G << 8 | R << 16
    Bytes rows = {};                    // as stored, padding included

    // The information header with its masks and palette is built first, because the file header in
    // front of it must state where the pixel data begins.
    Bytes File() const {
        Bytes info;
        appendLe32(info, headerSize), appendLe32(info, uint32_t(width)), appendLe32(info, uint32_t(height));
        appendLe16(info, 1), appendLe16(info, bits), appendLe32(info, compression), appendLe32(info, imageSize);
        // The reader uses neither these two resolution fields nor the last field of the header;
        // they are there to bring it to its 40 bytes.
        appendLe32(info, 2835), appendLe32(info, 2835), appendLe32(info, coloursUsed), appendLe32(info, 0);
        // The masks start at file offset 54, directly behind the header, where a 16-bit reader
        // with compression 3 goes on reading.
        for (uint32_t m : masks) appendLe32(info, m);
        // A header declared longer than what has been written is filled with zeros, since the
        // reader seeks to 14 + headerSize for the palette.
        if (info.size() < headerSize && headerSize != 12) info.resize(headerSize, 0);
        // Masks and a palette in one file would put the palette 12 bytes behind the place where
        // the reader seeks it, so a case uses one or the other.
        for (uint32_t c : palette) appendLe32(info, c);
        Bytes out{'B', 'M'};
        // File size, a reserved zero, then the offset of the pixel data, which the reader seeks
        // to. It is 54 for a plain 24-bit file and 14 + 40 + 1024 = 1078 with a palette of 256
        // entries. The reader does not use the file size field.
        appendLe32(out, uint32_t(14 + info.size() + rows.size())), appendLe32(out, 0),
            appendLe32(out, uint32_t(14 + info.size()));
        out.insert(out.end(), info.begin(), info.end());
        out.insert(out.end(), rows.begin(), rows.end());
        return out;
    }
};

// Rows of Colour() as a BMP stores them: 3 or 4 bytes B, G, R (, X) a pixel.
Bytes ColourRows(int width, int height, int bytesPerPixel, uint8_t fourth = 0x55) {
    Bytes rows;
    // Row y = 0 is stored first. The BMP reader keeps file order, so ColourPixels can list its
    // rows in the same order.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb c = Colour(x, y);
            rows.insert(rows.end(), {c.b, c.g, c.r});
            // The fourth byte defaults to 0x55 and not to 255, so a reader that copied it instead
            // of writing alpha 255 would fail the comparison.
            if (bytesPerPixel == 4) rows.push_back(fourth);
        }
        while (rows.size() % 4) rows.push_back(0);
    }
    return rows;
}

// Expected buffer: rows in file order, R, G, B, A.
Bytes ColourPixels(int width, int height, uint8_t alpha = 255) {
    Bytes out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb c = Colour(x, y);
            // Red comes first here and blue first in ColourRows; the difference between the two is
            // the conversion under test.
            for (uint8_t v : {c.r, c.g, c.b, alpha}) out.push_back(v);
        }
    return out;
}

// Builds a TGA file in memory: 18 header bytes, the image ID, then the pixels exactly as given.
// Unlike BMP rows, TGA rows have no padding, so a case must not pass ColourRows output with
// padding in it.
struct Tga {
    uint8_t imageType = 2, colourMapType = 0, depth = 24;
    uint16_t width = 1, height = 1;
    Bytes id = {};
    Bytes pixels = {};

    Bytes File() const {
        // The first 12 header bytes: ID length, colour map type, image type, and nine zeros for
        // the colour map description and the origin. Width, height and depth then land at offsets
        // 12, 14 and 16, where the reader takes them. The ID length is one byte, so an ID may have
        // at most 255 bytes.
        Bytes out{uint8_t(id.size()), colourMapType, imageType, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        appendLe16(out, width), appendLe16(out, height);
        out.push_back(depth), out.push_back(0);
        out.insert(out.end(), id.begin(), id.end());
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// Gives each test a folder of its own and removes it afterwards. The process number and the test's
// name are part of the folder's name, so tests running side by side in several processes do not
// overwrite each other's "a.bmp".
class TextureFiles : public ::testing::Test {
protected:
    std::filesystem::path folder;

    void SetUp() override {
        folder =
            std::filesystem::temp_directory_path() / ("texture-test-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    // Runs after a failed ASSERT too, so a failing test leaves no folder behind.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Writes the bytes under the test's folder and returns the full path. A name may contain a
    // subfolder, but that must exist already, as "dir.png/face" needs.
    std::string Write(const std::string& name, const Bytes& bytes) {
        std::string path = (folder / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path goes to a reader. Binary mode keeps the bytes unchanged on every
        // platform.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Copies the pixels out for comparison. Pixels must hold Width x Height x 4 bytes, so this is
    // for loaded pictures only; the cast makes the product size_t before it can exceed an int.
    static Bytes PixelsOf(const TGLBMP& image) {
        return Bytes(image.Pixels.get(), image.Pixels.get() + size_t(image.Width) * image.Height * 4);
    }
};

// Refused means the load returned false and left a reason in Refusal; the three errors are
// exceptions of different types.
enum class Outcome { Loaded, Refused, ReadError, OverflowError, RangeError };

struct ReaderCase {
    const char* what;
    const char* name;
    // A function rather than the bytes, so a case's file is built only when the case runs, and
    // before the allocation count is reset.
    std::function<Bytes()> file;
    Outcome outcome;
    // The expected size, compared only when the picture loads. It also enters the bound on
    // allocations, where 0 x 0 leaves just the file's own size to count.
    int width = 0, height = 0;
    std::function<Bytes()> pixels = nullptr; // when loaded
    const char* reason = "";                 // part of Refusal when refused
};

// Turns the two ways a load can fail into one value that a table can hold. An exception of a type
// not caught here goes on to the test framework, which fails the test.
Outcome Load(TGLBMP& image, const std::string& path) {
    try {
        return image.LoadFromImageFile(path) ? Outcome::Loaded : Outcome::Refused;
    } catch (const TextureReadError&) {
        return Outcome::ReadError;
    } catch (const TextureOverflowError&) {
        return Outcome::OverflowError;
    } catch (const TextureRangeError&) {
        return Outcome::RangeError;
    }
}

// Little-endian 16-bit pixels, with each full row of rowPixels padded to a multiple of 4 bytes:
// three pixels make 6 bytes and get 2 of padding. rowPixels must not be 0, and a last row that is
// incomplete gets no padding.
Bytes Words16(std::initializer_list<uint16_t> values, size_t rowPixels) {
    Bytes out;
    size_t n = 0;
    for (uint16_t v : values) {
        appendLe16(out, v);
        if (++n % rowPixels == 0)
            while (out.size() % 4) out.push_back(0);
    }
    return out;
}

// Despite the name the entries are not grey: entry i has red i / 2, green 255 - i and blue i, so
// each channel can be told apart. Entry 17 is 8, 238, 17 and entry 255 is 127, 0, 255.
const std::vector<uint32_t> GreyPalette256 = [] {
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < 256; ++i) p.push_back(i | (255 - i) << 8 | (i / 2) << 16);
    return p;
}();

// One row per file: description, file name, file, outcome, and then the size and pixels of a
// loaded picture or a part of the refusal text. The extension in the name matters, since it
// chooses the reader.
const std::vector<ReaderCase> ReaderCases = {
    {"24-bit BMP 3 x 2: rows of 12 bytes, file order", "a.bmp",
     [] { return Bmp{.width = 3, .height = 2, .rows = ColourRows(3, 2, 3)}.File(); }, Outcome::Loaded, 3, 2,
     [] { return ColourPixels(3, 2); }},
    {"24-bit BMP 1 wide: one byte of padding", "a.bmp",
     [] { return Bmp{.width = 1, .height = 3, .rows = ColourRows(1, 3, 3)}.File(); }, Outcome::Loaded, 1, 3,
     [] { return ColourPixels(1, 3); }},
    {"24-bit BMP 5 wide", "a.bmp", [] { return Bmp{.width = 5, .height = 2, .rows = ColourRows(5, 2, 3)}.File(); },
     Outcome::Loaded, 5, 2, [] { return ColourPixels(5, 2); }},
    {"negative height: top row first, not reordered", "a.bmp",
     [] { return Bmp{.width = 3, .height = -2, .rows = ColourRows(3, 2, 3)}.File(); }, Outcome::Loaded, 3, 2,
     [] { return ColourPixels(3, 2); }},
    {"32-bit BMP: X replaced by alpha 255", "a.bmp",
     [] { return Bmp{.width = 3, .height = 2, .bits = 32, .rows = ColourRows(3, 2, 4)}.File(); }, Outcome::Loaded, 3, 2,
     [] { return ColourPixels(3, 2); }},
    {"32-bit BMP with bit fields: masks not read", "a.bmp",
     [] {
         // The masks name the low byte as red, while the rows store blue there. The expected
         // colours follow the rows, because the reader takes masks only at 16 bits and reaches the
         // pixels through the offset field, here 66.
         return Bmp{.width = 2,
                    .height = 2,
                    .bits = 32,
                    .compression = 3,
                    .masks = {0xFF, 0xFF00, 0xFF0000},
                    .rows = ColourRows(2, 2, 4)}
             .File();
     },
     Outcome::Loaded, 2, 2, [] { return ColourPixels(2, 2); }},
    {"16-bit BMP, compression 0: 5-5-5", "a.bmp",
     [] {
         // With compression 0 the reader supplies the masks 0x7C00, 0x03E0 and 0x001F itself. A
         // 5-bit 16 is 10000 in binary; repeating its bits to fill 8 gives 10000100, which is 132.
         return Bmp{.width = 3, .bits = 16, .rows = Words16({0x7FFF, 0x7C00, 16 << 10 | 16 << 5 | 16}, 3)}.File();
     },
     Outcome::Loaded, 3, 1, [] { return Bytes{255, 255, 255, 255, 255, 0, 0, 255, 132, 132, 132, 255}; }},
    {"16-bit BMP, bit fields 5-6-5", "a.bmp",
     [] {
         // Green has 6 bits here, so the same value 16 expands differently: 010000 repeated gives
         // 01000001, which is 65, beside 132 for the 5-bit red and blue.
         return Bmp{.width = 2,
                    .height = 2,
                    .bits = 16,
                    .compression = 3,
                    .masks = {0xF800, 0x07E0, 0x001F},
                    .rows = Words16({16 << 11 | 16 << 5 | 16, 0xFFFF, 0xF800, 0x001F}, 2)}
             .File();
     },
     Outcome::Loaded, 2, 2,
     [] { return Bytes{132, 65, 132, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255}; }},
    {"16-bit BMP, a mask of 0 gives 0", "a.bmp",
     [] {
         // A mask of 0 has no lowest set bit to shift by. The reader uses shift 0 and a table with
         // the single value 0, so green is 0 though all bits of the pixel are set.
         return Bmp{.bits = 16, .compression = 3, .masks = {0xF800, 0, 0x001F}, .rows = Words16({0xFFFF}, 1)}.File();
     },
     Outcome::Loaded, 1, 1,
     [] {
         return Bytes{255, 0, 255, 255};
     }},
    {"8-bit BMP, colours used 0: 256 entries", "a.bmp",
     [] {
         // With colours used 0 the reader takes 1 << 8 entries. The three indices select entries
         // 0, 17 and 255; the fourth byte is row padding.
         return Bmp{.width = 3, .bits = 8, .palette = GreyPalette256, .rows = {0, 17, 255, 0}}.File();
     },
     Outcome::Loaded, 3, 1, [] { return Bytes{0, 255, 0, 255, 8, 238, 17, 255, 127, 0, 255, 255}; }},
    {"8-bit BMP, colours used 16", "a.bmp",
     [] {
         // Only 64 bytes of palette are stored, so the pixels start at 14 + 40 + 64 = 118. Every
         // index used is below 16.
         return Bmp{.width = 2,
                    .height = 2,
                    .bits = 8,
                    .coloursUsed = 16,
                    .palette = std::vector<uint32_t>(GreyPalette256.begin(), GreyPalette256.begin() + 16),
                    .rows = {15, 1, 0, 0, 2, 3, 0, 0}}
             .File();
     },
     Outcome::Loaded, 2, 2, [] { return Bytes{7, 240, 15, 255, 0, 254, 1, 255, 1, 253, 2, 255, 1, 252, 3, 255}; }},
    {"4-bit BMP 5 wide: 3 bytes of pixels and 1 of padding", "a.bmp",
     [] {
         // The left pixel is in the high half of a byte, so 0x01, 0x23, 0x40 are the indices 0 to
         // 4 and the last half byte is unused. The row stride is (5 x 4 + 31) / 32 x 4 = 4; the
         // padding is 0xEE so that reading it as pixels would give a visible colour.
         return Bmp{.width = 5,
                    .height = 2,
                    .bits = 4,
                    .palette = std::vector<uint32_t>(GreyPalette256.begin(), GreyPalette256.begin() + 16),
                    .rows = {0x01, 0x23, 0x40, 0xEE, 0xFE, 0xDC, 0xB0, 0xEE}}
             .File();
     },
     Outcome::Loaded, 5, 2,
     [] {
         Bytes out;
         for (int i : {0, 1, 2, 3, 4, 15, 14, 13, 12, 11})
             out.insert(out.end(), {uint8_t(i / 2), uint8_t(255 - i), uint8_t(i), 255});
         return out;
     }},
    {"1-bit BMP", "a.bmp",
     [] {
         // The two palette entries are read without complaint; the refusal comes afterwards, when
         // no pixel reader is found for depth 1.
         return Bmp{.bits = 1, .palette = {0, 0xFFFFFF}, .rows = {0x80, 0, 0, 0}}.File();
     },
     Outcome::Refused, 0, 0, nullptr, "depth 1"},
    {"run-length encoded BMP", "a.bmp",
     [] {
         // Compression is checked before the palette and the pixels, so neither the palette nor
         // the encoded bytes are looked at.
         return Bmp{.bits = 8, .compression = 1, .palette = GreyPalette256, .rows = {1, 5, 0, 1}}.File();
     },
     Outcome::Refused, 0, 0, nullptr, "compression 1"},
    {"12-byte BMP header", "a.bmp", [] { return Bmp{.headerSize = 12, .rows = ColourRows(1, 1, 3)}.File(); },
     Outcome::Refused, 0, 0, nullptr, "12-byte"},
    {"no BMP signature", "a.bmp",
     [] {
         Bytes f = Bmp{.rows = ColourRows(1, 1, 3)}.File();
         f[0] = 'X';
         return f;
     },
     Outcome::Refused, 0, 0, nullptr, "signature"},
    {"BMP of 10 bytes", "a.bmp", [] { return Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}; }, Outcome::ReadError},
    {"BMP ending inside its masks", "a.bmp",
     [] {
         Bytes f = Bmp{.bits = 16, .compression = 3, .masks = {1, 2, 3}}.File();
         // The whole file is 14 + 40 + 12 = 66 bytes. At 58 it ends after the first mask, and the
         // exact read of 12 bytes raises an error instead of returning a refusal.
         f.resize(58);
         return f;
     },
     Outcome::ReadError},
    {"BMP with a short palette", "a.bmp",
     [] {
         // Colours used is 0, so 1024 bytes of palette are expected, but only 12 follow the
         // header.
         Bytes f = Bmp{.bits = 8, .palette = {1, 2, 3}}.File();
         return f;
     },
     Outcome::Refused, 0, 0, nullptr, "palette is short"},
    {"BMP with short pixel data", "a.bmp",
     [] {
         Bytes f = Bmp{.width = 3, .height = 2, .rows = ColourRows(3, 2, 3)}.File();
         // The rows need 2 x 12 = 24 bytes and 23 remain. The length is compared before the read,
         // so no buffer is allocated.
         f.pop_back();
         return f;
     },
     Outcome::Refused, 0, 0, nullptr, "short"},
    {"32-bit BMP with short pixel data", "a.bmp",
     [] {
         Bytes f = Bmp{.width = 3, .height = 2, .bits = 32, .rows = ColourRows(3, 2, 4)}.File();
         f.pop_back();
         return f;
     },
     Outcome::Refused, 0, 0, nullptr, "short"},
    // Files that could make a careless reader step outside a buffer.
    {"colours used above 256", "a.bmp",
     [] {
         // 300 entries are 1200 bytes, which passes the overflow check, so it is the limit of 256
         // entries that stops this file before it can write past Palette.
         return Bmp{.bits = 8, .coloursUsed = 300, .palette = GreyPalette256, .rows = {0, 0, 0, 0}}.File();
     },
     Outcome::Refused, 0, 0, nullptr, "above 256"},
    {"colours used whose byte count overflows", "a.bmp",
     [] { return Bmp{.bits = 8, .coloursUsed = 0x40000000}.File(); }, Outcome::OverflowError},
    {"image size field smaller than the rows", "a.bmp",
     [] { return Bmp{.width = 3, .height = 2, .imageSize = 12, .rows = ColourRows(3, 2, 3)}.File(); }, Outcome::Refused,
     0, 0, nullptr, "smaller"},
    {"image size field of 2^31", "a.bmp",
     [] { return Bmp{.width = 3, .height = 2, .imageSize = 0x80000000, .rows = ColourRows(3, 2, 3)}.File(); },
     Outcome::Refused, 0, 0, nullptr, "2^31"},
    {"negative width", "a.bmp", [] { return Bmp{.width = -3, .rows = ColourRows(3, 1, 3)}.File(); }, Outcome::Refused,
     0, 0, nullptr, "negative"},
    {"BMP width 0", "a.bmp", [] { return Bmp{.width = 0}.File(); }, Outcome::Refused, 0, 0, nullptr, "no pixels"},
    {"BMP height 0", "a.bmp", [] { return Bmp{.height = 0}.File(); }, Outcome::Refused, 0, 0, nullptr, "no pixels"},
    {"palette index beyond the entries read: the entry of a new object (zero)", "a.bmp",
     [] {
         // Only entries 0 and 1 are read. Index 200 falls on an entry the file did not set, which
         // is zero in a new object; the alpha of 255 is added to it all the same.
         return Bmp{.width = 3, .bits = 8, .coloursUsed = 2, .palette = {1, 0x030201}, .rows = {1, 200, 0, 0}}.File();
     },
     Outcome::Loaded, 3, 1, [] { return Bytes{3, 2, 1, 255, 0, 0, 0, 255, 0, 0, 1, 255}; }},
    {"4-bit index beyond the entries read", "a.bmp",
     [] {
         return Bmp{.width = 2, .bits = 4, .coloursUsed = 1, .palette = {0x0A0B0C}, .rows = {0x0F, 0, 0, 0}}.File();
     },
     Outcome::Loaded, 2, 1, [] { return Bytes{10, 11, 12, 255, 0, 0, 0, 255}; }},
    {"mask wider than 8 bits", "a.bmp",
     [] {
         // The red mask has 12 bits, so 0x1230 gives 0x123 = 291, which does not fit a channel.
         // The reader finds this at the end of the row, drops the pixels already written and
         // throws.
         return Bmp{.bits = 16, .compression = 3, .masks = {0xFFF0, 0, 0x000F}, .rows = Words16({0x1230}, 1)}.File();
     },
     Outcome::RangeError},
    {"height -2^31", "a.bmp", [] { return Bmp{.height = INT32_MIN}.File(); }, Outcome::OverflowError},
    {"row stride that overflows", "a.bmp", [] { return Bmp{.width = 0x7FFFFFFF, .height = 1, .bits = 24}.File(); },
     Outcome::OverflowError},
    {"huge 24-bit BMP in a small file", "a.bmp",
     [] {
         // The claimed data is 60000 x 20000 = 1.2 billion bytes, which still fits in 32 bits. So
         // no overflow is raised, and the comparison with the 3 bytes present refuses the file.
         // That comparison comes before the pixel limit, hence "short" as the reason.
         return Bmp{.width = 20000, .height = 20000, .rows = {1, 2, 3}}.File();
     },
     Outcome::Refused, 0, 0, nullptr, "short"},
    {"huge 32-bit BMP in a small file", "a.bmp",
     [] {
         return Bmp{.width = 20000, .height = 20000, .bits = 32, .rows = {1, 2, 3}}.File();
     },
     Outcome::Refused, 0, 0, nullptr, "short"},

    {"24-bit TGA with an image ID of 5 bytes", "a.tga",
     [] {
         // The reader must skip the 5 bytes of the ID; without that the picture would start one
         // pixel and two bytes too early.
         return Tga{.width = 3,
                    .height = 2,
                    .id = {9, 9, 9, 9, 9},
                    .pixels =
                        [] {
                            Bytes p = ColourRows(3, 2, 3); // 9 bytes a row, padded to 12: drop the padding
                            Bytes out;
                            for (size_t y = 0; y < 2; ++y)
                                out.insert(out.end(), p.begin() + y * 12, p.begin() + y * 12 + 9);
                            return out;
                        }()}
             .File();
     },
     Outcome::Loaded, 3, 2, [] { return ColourPixels(3, 2); }},
    {"32-bit TGA keeps its alpha", "a.tga",
     [] {
         // The fourth bytes 40 and 4 come through unchanged, where a 32-bit BMP would have them
         // replaced by 255. Only red and blue change places.
         return Tga{.depth = 32, .width = 2, .pixels = {10, 20, 30, 40, 1, 2, 3, 4}}.File();
     },
     Outcome::Loaded, 2, 1, [] { return Bytes{30, 20, 10, 40, 3, 2, 1, 4}; }},
    {"TGA type 10", "a.tga",
     [] {
         return Tga{.imageType = 10, .pixels = {1, 2, 3}}.File();
     },
     Outcome::Refused, 0, 0, nullptr, "type 10"},
    {"colour-mapped TGA", "a.tga", [] { return Tga{.imageType = 1, .colourMapType = 1, .pixels = {0}}.File(); },
     Outcome::Refused, 0, 0, nullptr, "type 1"},
    {"true-colour TGA with a colour map", "a.tga",
     [] {
         // The image type 2 is accepted here, so the refusal comes from the separate check of the
         // colour map field.
         return Tga{.colourMapType = 1, .pixels = {1, 2, 3}}.File();
     },
     Outcome::Refused, 0, 0, nullptr, "colour map"},
    {"16-bit TGA", "a.tga",
     [] {
         return Tga{.depth = 16, .pixels = {1, 2}}.File();
     },
     Outcome::Refused, 0, 0, nullptr, "depth 16"},
    {"truncated TGA", "a.tga", [] { return Tga{.width = 2, .height = 2, .pixels = Bytes(11, 7)}.File(); },
     Outcome::Refused, 0, 0, nullptr, "short"},
    {"truncated 32-bit TGA", "a.tga",
     [] { return Tga{.depth = 32, .width = 2, .height = 2, .pixels = Bytes(15, 7)}.File(); }, Outcome::Refused, 0, 0,
     nullptr, "short"},
    {"TGA ending inside its header", "a.tga",
     [] {
         Bytes f = Tga{}.File();
         // The empty Tga is just its 18 header bytes; cut to 10, it fails the exact read of the
         // header.
         f.resize(10);
         return f;
     },
     Outcome::ReadError},
    {"TGA width 0", "a.tga",
     [] {
         return Tga{.width = 0, .pixels = {1, 2, 3}}.File();
     },
     Outcome::Refused, 0, 0, nullptr, "no pixels"},
    {"19-byte TGA claiming 65535 x 65535", "a.tga",
     [] { return Tga{.width = 65535, .height = 65535, .pixels = {1}}.File(); }, Outcome::OverflowError},
    {"TGA claiming 20000 x 20000 in 19 bytes", "a.tga",
     [] { return Tga{.width = 20000, .height = 20000, .pixels = {1}}.File(); }, Outcome::Refused, 0, 0, nullptr,
     "short"},
    {"32-bit TGA claiming 20000 x 20000 in 19 bytes", "a.tga",
     [] { return Tga{.depth = 32, .width = 20000, .height = 20000, .pixels = {1}}.File(); }, Outcome::Refused, 0, 0,
     nullptr, "short"},
};

// Runs the whole table, with a new object per file so that no palette or size carries over from
// the case before.
TEST_F(TextureFiles, ReadersOnATableOfFiles) {
    for (const ReaderCase& c : ReaderCases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = c.file();
        const std::string path = Write(c.name, bytes);
        TGLBMP image;
        // Reset only after the file is built and written, so what counts is the load. For a 20000
        // x 20000 picture in a tiny file the bound below is little more than 1 MiB, against more
        // than a billion bytes claimed.
        allocations.reset();
        // An ASSERT, because the checks below depend on the outcome. It ends the test, so the
        // cases behind a wrong one do not run.
        ASSERT_EQ(Load(image, path), c.outcome);
        // Nothing much larger than the file, or than the picture it holds.
        EXPECT_LE(allocations.largest(),
                  (1u << 20) + 8 * std::max<size_t>(bytes.size(), size_t(c.width) * c.height * 4));
        if (c.outcome == Outcome::Loaded) {
            EXPECT_EQ(image.Width, c.width);
            EXPECT_EQ(image.Height, c.height);
            EXPECT_EQ(PixelsOf(image), c.pixels());
            EXPECT_EQ(image.Refusal, "");
        } else {
            // Holds for refusals and for exceptions alike: no failed load may leave pixels behind,
            // not even one that fails after converting a row.
            EXPECT_EQ(image.Pixels, nullptr);
        }
        if (c.outcome == Outcome::Refused) {
            EXPECT_NE(image.Refusal.find(c.reason), std::string::npos) << image.Refusal;
        }
    }
}

TEST_F(TextureFiles, DepthAndDataSizeAsTheReadersLeaveThem) {
    TGLBMP image;
    ASSERT_TRUE(
        image.LoadFromImageFile(Write("a.bmp", Bmp{.width = 3, .height = 2, .rows = ColourRows(3, 2, 3)}.File())));
    // The depth is that of the converted pixels, while DataSize stays the size in the file: two
    // rows of 12 bytes. The converted picture happens to need 3 x 2 x 4 = 24 bytes as well.
    EXPECT_EQ(image.BitsPerPixel, 32);
    EXPECT_EQ(image.DataSize, 24);
    // An image size field above the 24 bytes of the rows is accepted. All 28 bytes are read, and
    // the last 4 are never converted.
    ASSERT_TRUE(image.LoadFromImageFile(Write("b.bmp", Bmp{.width = 3,
                                                           .height = 2,
                                                           .imageSize = 28,
                                                           .rows =
                                                               [] {
                                                                   Bytes rows = ColourRows(3, 2, 3);
                                                                   rows.resize(28, 0);
                                                                   return rows;
                                                               }()}
                                                           .File())));
    EXPECT_EQ(image.DataSize, 28);
    EXPECT_EQ(PixelsOf(image), ColourPixels(3, 2));
    ASSERT_TRUE(image.LoadFromImageFile(Write("a.tga", Tga{.width = 2, .pixels = Bytes(6, 1)}.File())));
    // The TGA reader, unlike the BMP one, leaves the file's depth in place though Pixels holds 4
    // bytes a pixel. Code that needs the size of Pixels must use Width x Height x 4 and not
    // BitsPerPixel.
    EXPECT_EQ(image.BitsPerPixel, 24);
    EXPECT_EQ(image.DataSize, 6);
}

// Two files are loaded into one object, because the palette belongs to the object and a load
// overwrites only the entries the file supplies.
TEST_F(TextureFiles, PaletteEntriesBeyondThoseReadKeepTheirContents) {
    TGLBMP image;
    EXPECT_EQ(image.Palette[200], (std::array<uint8_t, 4>{0, 0, 0, 0}));
    ASSERT_TRUE(image.LoadFromImageFile(
        Write("a.bmp", Bmp{.bits = 8, .palette = GreyPalette256, .rows = {0, 0, 0, 0}}.File())));
    // The word 0x00010203 has blue 3 in its lowest byte, so the entry is stored as 3, 2, 1, 0 and
    // comes out as the pixel 1, 2, 3.
    std::vector<uint32_t> sixteen(16, 0x00010203);
    ASSERT_TRUE(image.LoadFromImageFile(Write(
        "b.bmp", Bmp{.width = 2, .bits = 8, .coloursUsed = 16, .palette = sixteen, .rows = {15, 200, 0, 0}}.File())));
    // Index 200 takes the entry the first file gave it.
    EXPECT_EQ(PixelsOf(image), (Bytes{1, 2, 3, 255, 100, 55, 200, 255}));
    EXPECT_EQ(image.Palette[15], (std::array<uint8_t, 4>{3, 2, 1, 0}));
    // Entry 16 is the first one the second file did not supply, so this and entry 255 show where
    // the overwriting stops.
    EXPECT_EQ(image.Palette[16], (std::array<uint8_t, 4>{16, 239, 8, 0}));
    EXPECT_EQ(image.Palette[255], (std::array<uint8_t, 4>{255, 0, 127, 0}));
}

// Headers of pictures past 2^26 pixels in sparse files that do hold all
// their pixel data (gigabytes on paper, a few blocks on disk): the reader
// refuses them on their size, before it allocates or reads any of the data.
struct HugeCase {
    const char* what;
    const char* name;
    // The headers carry their real sizes and no rows. The data is added by lengthening the file.
    std::function<Bytes()> header; // the bytes up to the pixel data
    uint64_t dataBytes;            // zeros the file holds after the header
    // Holds the picture's size as well as the format, so a refusal for some other reason does not
    // match.
    const char* reason;
};

// Every byte count here fits in 32 bits and every file is long enough, so neither the overflow
// check nor the length check can be what stops it. The limit of 67108864 pixels is 8192 x 8192;
// the closest cases exceed it by one row or one column.
const HugeCase HugeCases[] = {
    {"32-bit BMP of 16384 x 16384", "a.bmp", [] { return Bmp{.width = 16384, .height = 16384, .bits = 32}.File(); },
     uint64_t(16384) * 16384 * 4, "BMP: 16384 x 16384 pixels is too large (at most 67108864 pixels"},
    {"24-bit BMP one row past the limit", "a.bmp", [] { return Bmp{.width = 8192, .height = 8193}.File(); },
     uint64_t(8192 * 3) * 8193, "BMP: 8192 x 8193 pixels is too large"},
    {"top-down 16-bit BMP", "a.bmp", [] { return Bmp{.width = 16384, .height = -8192, .bits = 16}.File(); },
     uint64_t(16384 * 2) * 8192, "BMP: 16384 x 8192 pixels is too large"},
    {"8-bit BMP of 16384 x 16384", "a.bmp",
     [] { return Bmp{.width = 16384, .height = 16384, .bits = 8, .palette = GreyPalette256}.File(); },
     uint64_t(16384) * 16384, "BMP: 16384 x 16384 pixels is too large"},
    {"4-bit BMP of 32768 x 16384", "a.bmp",
     [] { return Bmp{.width = 32768, .height = 16384, .bits = 4, .palette = std::vector<uint32_t>(16, 0)}.File(); },
     uint64_t(16384) * 16384, "BMP: 32768 x 16384 pixels is too large"},
    {"24-bit TGA of 16384 x 8192", "a.tga", [] { return Tga{.width = 16384, .height = 8192}.File(); },
     uint64_t(16384) * 8192 * 3, "TGA: 16384 x 8192 pixels is too large"},
    {"32-bit TGA of 8193 x 8192", "a.tga", [] { return Tga{.depth = 32, .width = 8193, .height = 8192}.File(); },
     uint64_t(8193) * 8192 * 4, "TGA: 8193 x 8192 pixels is too large"},
};

TEST_F(TextureFiles, SparseFilesOfPicturesPastThePixelLimitAreRefused) {
    for (const HugeCase& c : HugeCases) {
        SCOPED_TRACE(c.what);
        const Bytes header = c.header();
        const std::string path = Write(c.name, header);
        // Truncating to a greater length extends the file with zeros without writing them, which
        // keeps the test quick and, where the file system supports sparse files, the disk use
        // small.
        ASSERT_EQ(::truncate(path.c_str(), off_t(header.size() + c.dataBytes)), 0);
        // Had the file come out shorter, the load would be refused as short and would prove
        // nothing about the pixel limit.
        ASSERT_EQ(std::filesystem::file_size(path), header.size() + c.dataBytes);
        TGLBMP image;
        allocations.reset();
        ASSERT_EQ(Load(image, path), Outcome::Refused);
        EXPECT_NE(image.Refusal.find(c.reason), std::string::npos) << image.Refusal;
        EXPECT_EQ(image.Pixels, nullptr);
        EXPECT_LT(allocations.largest(), 1u << 20);
        // The largest block alone would not notice many small ones, so the peak is held below 1
        // MiB too.
        EXPECT_LT(allocations.peak(), 1u << 20);
    }
}

// ---- JPEG and PNG through the 32-bit bitmap ----

picture::Picture TopRedBottomBlue(int width, int height) {
    // Row 0 of a Picture is the top, so red is the upper half. With an odd height the middle row
    // is blue.
    picture::Picture pic(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) y < height / 2 ? pic.set(x, y, 255, 0, 0) : pic.set(x, y, 0, 0, 255);
    return pic;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty result, not an error.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST_F(TextureFiles, PngRowZeroIsTheBottomRow) {
    picture::Picture pic(3, 2);
    // Every channel of every pixel has its own value, so a flipped row order, a mirrored row or
    // swapped channels would each show.
    pic.set(0, 0, 1, 2, 3), pic.set(1, 0, 4, 5, 6), pic.set(2, 0, 7, 8, 9);
    pic.set(0, 1, 11, 12, 13), pic.set(1, 1, 14, 15, 16), pic.set(2, 1, 17, 18, 19);
    const std::string path = (folder / "face.png").string();
    picture::writePng(path, pic);
    TGLBMP image;
    ASSERT_TRUE(image.LoadFromImageFile(path)) << image.Refusal;
    EXPECT_EQ(image.Width, 3);
    EXPECT_EQ(image.Height, 2);
    EXPECT_EQ(image.BitsPerPixel, 32);
    EXPECT_EQ(image.DataSize, 24);
    // The row written as y = 1 comes first. Pictures read from PNG and JPEG files are turned to
    // bottom row first, while the BMP and TGA readers leave rows in file order.
    EXPECT_EQ(PixelsOf(image),
              (Bytes{11, 12, 13, 255, 14, 15, 16, 255, 17, 18, 19, 255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}));
}

TEST_F(TextureFiles, JpegRowZeroIsTheBottomRow) {
    const std::string path = (folder / "face.jpg").string();
    picture::writeJpeg(path, TopRedBottomBlue(16, 16), 95);
    TGLBMP image;
    ASSERT_TRUE(image.LoadFromImageFile(path)) << image.Refusal;
    ASSERT_EQ(image.Width, 16);
    ASSERT_EQ(image.Height, 16);
    const uint8_t* bottom = image.Pixels.get();
    // Row 15 is the last in memory and so the top of the picture.
    const uint8_t* top = image.Pixels.get() + 15 * 16 * 4;
    // JPEG is lossy, so the colours are only bounded. Rows 0 and 15 are the farthest from the edge
    // between red and blue, where the coding would mix them.
    EXPECT_LT(bottom[0], 20);
    EXPECT_GT(bottom[2], 235);
    EXPECT_GT(top[0], 235);
    EXPECT_LT(top[2], 20);
    EXPECT_EQ(bottom[3], 255);
}

TEST_F(TextureFiles, GreyJpegComesOutGrey) {
    const std::string path = (folder / "grey.jpg").string();
    picture::writeJpeg(path, TopRedBottomBlue(8, 8), 95, true);
    TGLBMP image;
    ASSERT_TRUE(image.LoadFromImageFile(path)) << image.Refusal;
    const uint8_t* p = image.Pixels.get();
    // The channels are compared exactly although JPEG is lossy: whatever grey value the decoder
    // gives must reach all three channels alike.
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_EQ(p[3], 255);
}

TEST_F(TextureFiles, ExtensionChoosesTheReader) {
    picture::Picture pic = TopRedBottomBlue(4, 4);
    // Stored without an extension, these two serve only as sources of bytes; the cases write the
    // same content under names that differ.
    picture::writeJpeg((folder / "jpeg").string(), pic);
    picture::writePng((folder / "png").string(), pic);
    const Bytes jpeg = ReadAll((folder / "jpeg").string()), png = ReadAll((folder / "png").string());
    // A folder whose own name ends in .png, for the case where the dot belongs to the folder and
    // the file inside has no extension.
    std::filesystem::create_directories(folder / "dir.png");
    // Letter case does not matter and only the last extension counts: "a.b.png" loads and
    // "face.jpg.bak" does not. The spelling .jpeg is not accepted, although the content is a valid
    // JPEG.
    const struct {
        const char* name;
        const Bytes& content;
        bool loads;
    } cases[] = {
        {"face.jpg", jpeg, true},   {"face.JPG", jpeg, true},     {"face.Jpg", jpeg, true},
        {"face.jpeg", jpeg, false}, {"face", jpeg, false},        {"a.b.png", png, true},
        {"face.PNG", png, true},    {"dir.png/face", png, false}, {"face.jpg.bak", jpeg, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGLBMP image;
        EXPECT_EQ(image.LoadFromImageFile(Write(c.name, c.content)), c.loads) << image.Refusal;
        // A name that matches no reader leaves the new object's Width at 0.
        EXPECT_EQ(image.Width, c.loads ? 4 : 0);
    }
}

TEST_F(TextureFiles, FilesThatAreNotWhatTheirNameSays) {
    picture::writePng((folder / "real.png").string(), TopRedBottomBlue(4, 4));
    const Bytes png = ReadAll((folder / "real.png").string());
    // The reason names the format the extension promised, not the one found inside: a PNG called
    // "png.jpg" is refused as a JPEG.
    const struct {
        const char* name;
        Bytes content;
        const char* reason;
    } cases[] = {
        {"text.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "PNG"},
        {"png.jpg", png, "JPEG"},
        {"empty.jpg", Bytes{}, "JPEG: the file is empty"},
        {"empty.png", Bytes{}, "PNG"},
        {"cut.png", Bytes(png.begin(), png.begin() + long(png.size()) / 2), "PNG"},
        {"missing.tga", {}, "no such file"},
        {"missing.bmp", {}, "no such file"},
        {"missing.png", {}, "no such file"},
        {"missing.jpg", {}, "no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = (folder / c.name).string();
        // rfind with position 0 tests for the prefix only. Files whose names begin with "missing"
        // are not written, so the load meets a path that does not exist.
        if (std::string(c.name).rfind("missing", 0) != 0) Write(c.name, c.content);
        TGLBMP image;
        EXPECT_FALSE(image.LoadFromImageFile(path));
        EXPECT_NE(image.Refusal.find(c.reason), std::string::npos) << image.Refusal;
        EXPECT_EQ(image.Pixels, nullptr);
    }
}

TEST_F(TextureFiles, JpegWithBrokenPixelDataRaisesAnError) {
    const std::string path = (folder / "full.jpg").string();
    picture::Picture noise(64, 64);
    // Uneven bytes compress badly, which makes the file long enough to lose 2000 bytes and still
    // keep its whole header.
    for (size_t i = 0; i < noise.rgb.size(); ++i) noise.rgb[i] = uint8_t(i * 7919 % 251);
    picture::writeJpeg(path, noise, 95);
    Bytes jpeg = ReadAll(path);
    // Guards the cut below: with more than 4000 bytes in the file, more than half of it remains.
    ASSERT_GT(jpeg.size(), 4000u);
    const Bytes cut(jpeg.begin(), jpeg.end() - 2000); // the header is whole, the data ends early
    TGLBMP image;
    // The header is readable, so the failure comes in the middle of decoding. That is an
    // exception, where a file that is no JPEG at all is a refusal.
    EXPECT_THROW(image.LoadFromImageFile(Write("cut.jpg", cut)), TextureDecodeError);
}

TEST_F(TextureFiles, JpegClaimingMorePixelsThanItsDataCanHoldIsRefused) {
    const std::string path = (folder / "full.jpg").string();
    picture::writeJpeg(path, TopRedBottomBlue(8, 8), 95);
    Bytes jpeg = ReadAll(path);
    // Looks for the start-of-frame marker FF C0. Behind it come two bytes of length and one of
    // precision, so height is at offsets 5 and 6 and width at 7 and 8; the loop's limit keeps all
    // of them inside the file.
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) { // start of frame: height and width, big-endian
            // 0x7530 is 30000. Only the claimed size changes; the coded data is still that of an 8
            // x 8 picture.
            jpeg[i + 5] = 0x75, jpeg[i + 6] = 0x30, jpeg[i + 7] = 0x75, jpeg[i + 8] = 0x30;
            break;
        }
    TGLBMP image;
    allocations.reset();
    EXPECT_FALSE(image.LoadFromImageFile(Write("huge.jpg", jpeg)));
    EXPECT_NE(image.Refusal.find("30000 x 30000 pixels is too large"), std::string::npos) << image.Refusal;
    EXPECT_LT(allocations.largest(), 1u << 20);
}

// One colour, arithmetic-coded: a few hundred bytes for a large picture.
void WriteArithmeticJpeg(const std::string& path, int width, int height, bool progressive) {
    const test_support::JpegSettings settings{
        .width = width, .height = height, .quality = 95, .progressive = progressive, .arithmetic = true};
    // An ASSERT inside a helper leaves only the helper. If writing fails the calling test goes on,
    // and its own check of the load fails next.
    ASSERT_TRUE(test_support::writeFile(path, test_support::encodeFlatJpeg(settings, {200, 100, 50})));
}

// A check that weighs the claimed pixels against the file's length must not refuse these files:
// arithmetic coding can spend less than one bit on a block of 64 pixels, which Huffman coding
// cannot.
TEST_F(TextureFiles, ArithmeticCodedJpegsLoadWithinAPixelBudget) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "sequential");
        const std::string path = (folder / "flat.jpg").string();
        WriteArithmeticJpeg(path, 2048, 2048, progressive);
        // The size check below demands fewer than 2048 x 2048 / 512 = 8192 bytes, that is, fewer
        // bits than the picture has blocks of 8 x 8 pixels.
        Bytes jpeg = ReadAll(path);
        // Far fewer bytes than a Huffman-coded picture of that size needs.
        ASSERT_LT(jpeg.size() * 8 * 64, 2048u * 2048u);
        TGLBMP image;
        ASSERT_TRUE(image.LoadFromImageFile(path)) << image.Refusal;
        ASSERT_EQ(image.Width, 2048);
        ASSERT_EQ(image.Height, 2048);
        // The first and the last pixel, so a picture decoded only in part would not pass.
        for (size_t at : {size_t(0), size_t(2048) * 2048 - 1}) {
            const uint8_t* p = image.Pixels.get() + at * 4;
            EXPECT_NEAR(p[0], 200, 2);
            EXPECT_NEAR(p[1], 100, 2);
            EXPECT_NEAR(p[2], 50, 2);
        }

        // The same file claiming 30000 x 30000 is refused before the pixels are allocated.
        const uint8_t frame = progressive ? 0xCA : 0xC9;
        // Arithmetic-coded files use other start-of-frame markers, FF C9 for sequential and FF CA
        // for progressive, but the fields behind them are laid out as in FF C0.
        size_t i = 0;
        while (i + 8 < jpeg.size() && !(jpeg[i] == 0xFF && jpeg[i + 1] == frame)) ++i;
        // Makes sure the marker was found before the bytes behind it are changed.
        ASSERT_LT(i + 8, jpeg.size());
        jpeg[i + 5] = 0x75, jpeg[i + 6] = 0x30, jpeg[i + 7] = 0x75, jpeg[i + 8] = 0x30;
        allocations.reset();
        // Uses the object that has just loaded a picture, so the refusal is also tried on one that
        // is not new.
        EXPECT_FALSE(image.LoadFromImageFile(Write("huge.jpg", jpeg)));
        EXPECT_NE(image.Refusal.find("30000 x 30000 pixels is too large"), std::string::npos) << image.Refusal;
        EXPECT_LT(allocations.largest(), 1u << 20);
    }
}

// A 16 x 16 JPEG of one CMYK colour, stored as CMYK or YCCK, with or
// without the Adobe marker (whose files hold the inks inverted).
void WriteCmykJpeg(const std::string& path, std::array<uint8_t, 4> cmyk, J_COLOR_SPACE stored, bool adobe) {
    const test_support::JpegSettings settings{
        .components = 4, .input = JCS_CMYK, .quality = 100, .stored = stored, .adobeMarker = adobe};
    // The one colour is given as four ink values in the order C, M, Y, K, already inverted by the
    // caller where the Adobe marker calls for it.
    ASSERT_TRUE(test_support::writeFile(path, test_support::encodeFlatJpeg(settings, {cmyk.begin(), cmyk.end()})));
}

TEST_F(TextureFiles, CmykJpegsComeOutAsRgb) {
    // In the Adobe rows 255 means no ink, and a channel is ink x K / 255: 128 x 200 / 255 is about
    // 100. The plain rows hold the same colour the other way round: (255 - 127) x (255 - 55) / 255
    // is again about 100.
    const struct {
        const char* what;
        std::array<uint8_t, 4> cmyk;
        J_COLOR_SPACE stored;
        bool adobe;
        Rgb rgb;
    } cases[] = {
        {"Adobe CMYK, red", {255, 0, 0, 255}, JCS_CMYK, true, {255, 0, 0}},
        {"Adobe CMYK, a mix", {128, 255, 64, 200}, JCS_CMYK, true, {100, 200, 50}},
        {"Adobe YCCK, a mix", {128, 255, 64, 200}, JCS_YCCK, true, {100, 200, 50}},
        {"plain CMYK, red", {0, 255, 255, 0}, JCS_CMYK, false, {255, 0, 0}},
        {"plain CMYK, a mix", {127, 0, 191, 55}, JCS_CMYK, false, {100, 200, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (folder / "cmyk.jpg").string();
        WriteCmykJpeg(path, c.cmyk, c.stored, c.adobe);
        TGLBMP image;
        ASSERT_TRUE(image.LoadFromImageFile(path)) << image.Refusal;
        ASSERT_EQ(image.Width, 16);
        for (size_t at : {size_t(0), size_t(16 * 16 - 1)}) {
            const uint8_t* p = image.Pixels.get() + at * 4;
            // Allows for the rounding of the JPEG coding and of the conversion from inks.
            EXPECT_NEAR(p[0], c.rgb.r, 3);
            EXPECT_NEAR(p[1], c.rgb.g, 3);
            EXPECT_NEAR(p[2], c.rgb.b, 3);
            EXPECT_EQ(p[3], 255);
        }
    }
}

// The texture's JPEG path decodes straight into R, G, B, X; it must give the
// very bytes of the platform's path, a B, G, R, X bitmap converted by
// CopyFromBitmap, in every colour space the reader takes.
TEST_F(TextureFiles, JpegPixelsAreThoseOfTheConvertedPlatformBitmap) {
    constexpr int Side = 512;
    // Four bytes a pixel, enough for the CMYK cases. The grey and RGB cases take the first quarter
    // and the first three quarters of the same bytes.
    test_support::Bytes noise(size_t(Side) * Side * 4);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 7919 + i / 4096 * 31) % 251);
    const test_support::Bytes grey(noise.begin(), noise.begin() + Side * Side);
    const test_support::Bytes rgb(noise.begin(), noise.begin() + 3 * Side * Side);
    const auto settings = [](int components, J_COLOR_SPACE input) {
        return test_support::JpegSettings{
            .width = Side, .height = Side, .components = components, .input = input, .quality = 90};
    };
    const struct {
        const char* what;
        test_support::Bytes file;
        // Set for the progressive file, so that the bound on memory is skipped there; its pixels
        // are compared like the others.
        bool progressive = false; // libjpeg holds every coefficient of such a file
    } cases[] = {
        {"YCbCr, subsampled", test_support::encodeJpeg(settings(3, JCS_RGB), rgb)},
        {"grey", test_support::encodeJpeg(settings(1, JCS_GRAYSCALE), grey)},
        {"RGB stored as RGB",
         [&] {
             auto s = settings(3, JCS_RGB);
             s.stored = JCS_RGB;
             return test_support::encodeJpeg(s, rgb);
         }()},
        {"progressive",
         [&] {
             auto s = settings(3, JCS_RGB);
             s.progressive = true;
             return test_support::encodeJpeg(s, rgb);
         }(),
         true},
        {"Adobe CMYK",
         [&] {
             auto s = settings(4, JCS_CMYK);
             s.adobeMarker = true;
             return test_support::encodeJpeg(s, noise);
         }()},
        {"Adobe YCCK",
         [&] {
             auto s = settings(4, JCS_CMYK);
             s.stored = JCS_YCCK, s.adobeMarker = true;
             return test_support::encodeJpeg(s, noise);
         }()},
        {"plain CMYK",
         [&] {
             auto s = settings(4, JCS_CMYK);
             // Set explicitly, since without the marker the inks are not inverted and the reader
             // must take its other path.
             s.adobeMarker = false;
             return test_support::encodeJpeg(s, noise);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (folder / "face.jpg").string();
        ASSERT_TRUE(test_support::writeFile(path, c.file));
        TGLBMP platform;
        std::unique_ptr<Bitmap32> bitmap;
        // The reference: decode into a bitmap, then convert it. The order is checked before the
        // conversion, because a bitmap already in R, G, B, X would leave the swap of red and blue
        // untested.
        ASSERT_TRUE(platform.DecodeJpegToBitmap(path, bitmap)) << platform.Refusal;
        EXPECT_EQ(bitmap->Order, PixelOrder::Bgrx);
        platform.CopyFromBitmap(*bitmap);

        TGLBMP image;
        allocations.reset();
        ASSERT_TRUE(image.LoadFromImageFile(path)) << image.Refusal;
        // One picture-sized buffer and libjpeg's few rows, nothing the size of a second picture.
        if (!c.progressive) {
            // A picture is 512 x 512 x 4 = 1 MiB, so the bound is 1.5 MiB; a second buffer of the
            // picture's size would exceed it.
            EXPECT_LT(allocations.peak(), size_t(Side) * Side * 4 * 3 / 2);
        }
        ASSERT_EQ(image.Width, Side);
        ASSERT_EQ(image.Height, Side);
        EXPECT_EQ(image.DataSize, int64_t(Side) * Side * 4);
        EXPECT_EQ(image.BitsPerPixel, 32);
        // The bytes must be identical, without the tolerance other JPEG tests allow, because both
        // paths decode the same file.
        EXPECT_TRUE(PixelsOf(image) == PixelsOf(platform));
    }
}

// A spare buffer of exactly the pixels' bytes takes a JPEG's pixels, so the
// load allocates nothing of the picture's size; any other spare is freed
// before the load allocates, and every load leaves none behind.
TEST_F(TextureFiles, SpareBufferTakesTheJpegPixelsThatFillIt) {
    constexpr int Side = 256;
    // Within this test Bytes is a number, 256 x 256 x 4 = 262144, and hides the vector type of
    // that name.
    constexpr size_t Bytes = size_t(Side) * Side * 4;
    picture::Picture pic = TopRedBottomBlue(Side, Side);
    const std::string jpeg = (folder / "face.jpg").string(), bmp = (folder / "face.bmp").string();
    picture::writeJpeg(jpeg, pic, 90);
    picture::writeByExtension(bmp, pic);
    TGLBMP fresh;
    ASSERT_TRUE(fresh.LoadFromImageFile(jpeg)) << fresh.Refusal;
    const struct {
        const char* what;
        // A reference, so that the address can tell further down which file a case uses.
        const std::string& file;
        size_t spare;
        bool used;
    } cases[] = {
        {"JPEG, the pixels' size", jpeg, Bytes, true},
        {"JPEG, a larger spare", jpeg, 2 * Bytes, false},
        {"JPEG, a smaller spare", jpeg, Bytes / 2, false},
        {"BMP", bmp, Bytes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGLBMP without;
        allocations.reset();
        ASSERT_TRUE(without.LoadFromImageFile(c.file)) << without.Refusal;
        // What the same load needs without a spare. An unused spare must bring the peak at least
        // 65536 bytes below this; the smallest of them has 131072, so the difference shows if it
        // is freed in time.
        const size_t peakWithout = allocations.peak();
        TGLBMP image;
        image.Spare = std::make_unique<uint8_t[]>(c.spare);
        // The size must be set together with the buffer, since the load can tell from nothing else
        // whether the spare fits.
        image.SpareBytes = c.spare;
        // Kept only to compare addresses. In the cases where the spare is not used, its memory is
        // gone after the load.
        const uint8_t* spare = image.Spare.get();
        allocations.reset(); // the spare counts as live already
        ASSERT_TRUE(image.LoadFromImageFile(c.file)) << image.Refusal;
        EXPECT_EQ(image.Spare, nullptr);
        EXPECT_EQ(image.SpareBytes, 0u);
        if (c.used) {
            // The same address proves that the spare itself became the pixels and was not copied
            // from.
            EXPECT_EQ(image.Pixels.get(), spare);
            EXPECT_LT(allocations.largest(), Bytes);
        } else {
            // Freed before the pixels are allocated, so the load's peak is lower by it.
            EXPECT_LT(allocations.peak(), peakWithout - Bytes / 4);
        }
        EXPECT_TRUE(PixelsOf(image) == PixelsOf(without));
        // True when the case refers to the very string jpeg, so only the JPEG cases are compared
        // with the JPEG loaded at the start.
        if (&c.file == &jpeg) {
            EXPECT_TRUE(PixelsOf(image) == PixelsOf(fresh));
        }
        EXPECT_EQ(image.Width, Side);
    }
    // A refused load frees the spare too.
    TGLBMP image;
    image.Spare = std::make_unique<uint8_t[]>(Bytes);
    image.SpareBytes = Bytes;
    EXPECT_FALSE(image.LoadFromImageFile(Write("text.jpg", {'h', 'i'})));
    EXPECT_EQ(image.Spare, nullptr);
}

// A blank 1-bit grey PNG: 64 MB of rows deflate to some 65 KB, enough for
// the file to hold the size it claims.
void WriteBlankBitPng(const std::string& path, uint32_t width, uint32_t height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    // One bit a pixel, rounded up to whole bytes: 4096 for a width of 32768. The same zero row is
    // written for every line, so the picture never exists in memory as a whole.
    std::vector<uint8_t> row((width + 7) / 8, 0);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

TEST_F(TextureFiles, PngWhosePixelBytesDoNotFitIn32BitsRaisesAnOverflowError) {
    const std::string path = (folder / "wide.png").string();
    // 2^31 is just one more than the largest 32-bit signed value, so this is the smallest byte
    // count that must fail.
    WriteBlankBitPng(path, 32768, 16384); // 2^29 pixels, 2^31 bytes at 4 a pixel
    allocations.reset();
    TGLBMP image;
    std::string error;
    // Caught by hand instead of with EXPECT_THROW, so that the message can be checked. If the load
    // merely refuses, error stays empty and the check below prints the reason.
    try {
        image.LoadFromImageFile(path);
    } catch (const TextureOverflowError& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("integer overflow"), std::string::npos) << image.Refusal;
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_LT(allocations.largest(), 1u << 20);
}

TEST_F(TextureFiles, FailedLoadAfterASuccessfulOneKeepsTheTextureName) {
    TGLBMP image;
    ASSERT_TRUE(image.LoadFromImageFile(Write("a.tga", Tga{.pixels = {1, 2, 3}}.File())));
    // Stands in for a texture made earlier; no GL call is needed to set it. A failed load drops
    // the pixels but must keep this name, or the texture could no longer be deleted.
    image.TextureId = 7;
    EXPECT_FALSE(image.LoadFromImageFile((folder / "missing.tga").string()));
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_EQ(image.TextureId, 7u);
}

TEST_F(TextureFiles, FileThatCannotBeOpenedRaisesAnOpenError) {
    // Written before the limit is lowered, because afterwards this process cannot open files.
    const std::string path = Write("a.bmp", Bmp{.rows = ColourRows(1, 1, 3)}.File());
    TGLBMP image;
    // The sanitizers check an object's type once and need a descriptor to do
    // it, so they meet these types here first.
    try {
        throw TextureOpenError("warming up");
    } catch (const TextureOpenError& e) {
        EXPECT_STREQ(e.what(), "warming up");
    }
    // The same for a call of the loading base on a TGLBMP.
    static_cast<void>(image.BmpRowStride(24));
    // No descriptor left for the process: the file exists but open fails.
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor. Every number below it is therefore in use, and a
    // limit of exactly that number leaves none to hand out.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    // Only the soft limit is changed. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    rlimit none = saved;
    none.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    std::string error;
    try {
        image.LoadFromImageFile(path);
    } catch (const TextureOpenError& e) {
        error = e.what();
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // Checked after the old limit is restored, as reporting a failure may itself need a
    // descriptor.
    EXPECT_NE(error.find("cannot open file \"" + path + "\": Too many open files"), std::string::npos) << error;
}

// ---- helpers ----

TEST(TextureHelpers, SwapRedBlueDword) {
    // The lowest and the third byte change places, while the second and the highest, green and
    // alpha, stay.
    EXPECT_EQ(SwapRedBlueDword(0x44332211u), 0x44112233u);
    EXPECT_EQ(SwapRedBlueDword(0xFF0000FFu), 0xFFFF0000u);
}

TEST(TextureHelpers, ExpandComponentReplicatesBits) {
    // The value's bits are repeated until 8 are filled: 4 in 3 bits is 100, which gives 10010010 =
    // 146. Bits above the stated width are ignored, so 0x100 in 1 bit is 0. Widths of 0 and above
    // 8 return the value unchanged, and the 16-bit BMP reader relies on the latter to notice masks
    // that are too wide.
    const struct {
        uint32_t v;
        int bits;
        uint32_t expanded;
    } cases[] = {
        {0x100, 1, 0}, {1, 1, 255},   {3, 2, 255},   {1, 2, 85},    {7, 3, 255},
        {4, 3, 146},   {15, 4, 255},  {16, 5, 132},  {31, 5, 255},  {16, 6, 65},
        {63, 6, 255},  {127, 7, 255}, {200, 8, 200}, {300, 9, 300}, {5, 0, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandComponent(c.v, c.bits), c.expanded) << c.v << " of " << c.bits << " bits";
}

TEST(TextureHelpers, BitCounting) {
    // Zero has no set bit and gives -1, which is no valid shift count; callers must test for 0
    // first, as the 16-bit BMP reader does.
    EXPECT_EQ(LowestSetBit(0), -1);
    EXPECT_EQ(LowestSetBit(0xF800), 11);
    EXPECT_EQ(LowestSetBit(0x80000000u), 31);
    EXPECT_EQ(CountSetBits(0), 0);
    EXPECT_EQ(CountSetBits(0x07E0), 6);
    EXPECT_EQ(CountSetBits(0xFFFFFFFFu), 32);
}

TEST(TextureHelpers, CheckedSizesRaiseWhatDoesNotFitIn32Bits) {
    // 46340 is the largest number whose square fits in 32 signed bits; 46341 squared is 2147488281
    // and must throw.
    EXPECT_EQ(CheckedMul(46340, 46340), 2147395600);
    // Exactly -2^31, the lowest value that still fits.
    EXPECT_EQ(CheckedMul(-65536, 32768), INT32_MIN);
    EXPECT_EQ(CheckedAdd(INT32_MAX - 31, 31), INT32_MAX);
    EXPECT_EQ(CheckedAdd(-5, 3), -2);
    const struct {
        const char* what;
        // A function, so the calculation runs inside EXPECT_THROW and not while the table is being
        // built.
        std::function<int32_t()> compute;
    } overflows[] = {
        {"46341 x 46341", [] { return CheckedMul(46341, 46341); }},
        {"2^31 x 1", [] { return CheckedMul(int64_t(1) << 31, 1); }},
        // Products and sums that wrap a 64-bit integer back into 32 bits.
        {"2^32 x 2^32", [] { return CheckedMul(int64_t(1) << 32, int64_t(1) << 32); }},
        {"(2^63 - 1) x 2", [] { return CheckedMul(INT64_MAX, 2); }},
        {"INT64_MIN x -1", [] { return CheckedMul(INT64_MIN, -1); }},
        {"(2^63 - 1) + (2^63 - 1)", [] { return CheckedAdd(INT64_MAX, INT64_MAX); }},
        {"INT32_MAX + 1", [] { return CheckedAdd(INT32_MAX, 1); }},
    };
    for (const auto& c : overflows) EXPECT_THROW(c.compute(), TextureOverflowError) << c.what;
}

TEST(TextureHelpers, RowStrideAndImageWidth) {
    TGLBMP image;
    // The stride depends on Width and the bit count alone, so no pixels are needed. For 5 pixels
    // of 24 bits it is (120 + 31) / 32 x 4 = 16: 15 bytes of pixels and 1 of padding.
    image.Width = 5;
    EXPECT_EQ(image.BmpRowStride(4), 4);
    EXPECT_EQ(image.BmpRowStride(24), 16);
    EXPECT_EQ(image.BmpRowStride(32), 20);
    image.Width = 1;
    EXPECT_EQ(image.BmpRowStride(24), 4);
    EXPECT_EQ(ImageWidth(nullptr), 0);
    EXPECT_EQ(ImageWidth(&image), 1);
}

TEST(TextureHelpers, FillAlphaAndSwapRedBlueTouchEveryPixel) {
    TGLBMP image;
    image.Width = 2, image.Height = 1;
    // Exactly Width x Height x 4 bytes, the range both methods walk through; fewer would be
    // overrun.
    image.Pixels.reset(new uint8_t[8]{1, 2, 3, 4, 5, 6, 7, 8});
    image.SwapRedBlue();
    image.FillAlpha(9);
    EXPECT_EQ(Bytes(image.Pixels.get(), image.Pixels.get() + 8), (Bytes{3, 2, 1, 9, 7, 6, 5, 9}));
}

TEST(TextureHelpers, CopyFromBitmapConvertsTheBitmapsOwnBuffer) {
    Bitmap32 bitmap;
    bitmap.SetSize(2, 2);
    const uint8_t top[8] = {1, 2, 3, 4, 5, 6, 7, 8}, bottom[8] = {11, 12, 13, 14, 15, 16, 17, 18};
    std::memcpy(bitmap.ScanLine(0), top, sizeof top);
    std::memcpy(bitmap.ScanLine(1), bottom, sizeof bottom);
    const uint8_t* buffer = bitmap.Bits.get();
    TGLBMP image;
    image.CopyFromBitmap(bitmap);
    EXPECT_EQ(image.Pixels.get(), buffer); // no second picture-sized buffer
    // The bitmap gives up its buffer, so its scan lines must not be used after the call.
    EXPECT_EQ(bitmap.Bits, nullptr);
    EXPECT_EQ(image.Width, 2);
    EXPECT_EQ(image.Height, 2);
    EXPECT_EQ(image.BitsPerPixel, 32);
    EXPECT_EQ(image.DataSize, 16);
    EXPECT_EQ(Bytes(image.Pixels.get(), image.Pixels.get() + 16),
              (Bytes{13, 12, 11, 14, 17, 16, 15, 18, 3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(TextureHelpers, CopyFromBitmapKeepsABitmapAlreadyInTextureOrder) {
    Bitmap32 bitmap;
    bitmap.SetSize(2, 1);
    // Marks the bytes as already in R, G, B, X order, so no channel may be swapped. With a single
    // row the exchange of rows changes nothing either.
    bitmap.Order = PixelOrder::Rgbx;
    const uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(bitmap.ScanLine(0), row, sizeof row);
    const uint8_t* buffer = bitmap.Bits.get();
    TGLBMP image;
    image.CopyFromBitmap(bitmap);
    EXPECT_EQ(image.Pixels.get(), buffer);
    EXPECT_EQ(Bytes(image.Pixels.get(), image.Pixels.get() + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

// A picture in memory becomes the pixels a file of it is read into: the
// same size fields, rows bottom first, alpha 255.
TEST(TextureHelpers, APictureInMemoryLoadsAsItsFileWould) {
    picture::Picture pic(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) pic.set(x, y, uint8_t(10 * x + y), uint8_t(100 + x), uint8_t(200 + y));
    // This test has no folder from the fixture, so the process number keeps the name unique and
    // the file is removed by hand.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("inmemory-" + std::to_string(::getpid()) + ".png")).string();
    picture::writePng(file, pic);
    TGLBMP read, taken;
    ASSERT_TRUE(read.LoadFromImageFile(file));
    std::filesystem::remove(file);
    // A reason from an earlier failure must be cleared, or callers would take the new picture for
    // a refused one.
    taken.Refusal = "left from before";
    taken.LoadFromPicture(pic);
    EXPECT_EQ(taken.Refusal, "");
    // The fields are put in one list of 64-bit values, so that a mismatch shows all four at once.
    EXPECT_EQ((std::vector<int64_t>{taken.Width, taken.Height, taken.BitsPerPixel, taken.DataSize}),
              (std::vector<int64_t>{read.Width, read.Height, read.BitsPerPixel, read.DataSize}));
    ASSERT_TRUE(taken.Pixels);
    EXPECT_EQ(Bytes(taken.Pixels.get(), taken.Pixels.get() + 24), Bytes(read.Pixels.get(), read.Pixels.get() + 24));
    // Red is 10 x 0 + 1 = 1 in the bottom row's first pixel; the top row's would be 0.
    EXPECT_EQ(taken.Pixels[0], 1); // the bottom row's first pixel comes first
    // An empty picture is no error: it leaves the object without pixels and with width 0, in place
    // of the picture it held.
    taken.LoadFromPicture(picture::Picture());
    EXPECT_EQ(taken.Pixels, nullptr);
    EXPECT_EQ(taken.Width, 0);
}

TEST(TextureHelpers, NewObjectIsEmpty) {
    TGLBMP image;
    EXPECT_EQ(image.TextureId, 0u);
    EXPECT_EQ(image.Pixels, nullptr);
    // Compared with plain numbers and not with the header's constants, so a wrong value there
    // would be noticed.
    EXPECT_EQ(image.MinFilter, 0x2601u);
    EXPECT_EQ(image.MagFilter, 0x2601u);
    EXPECT_EQ(image.WrapS, 0x2901u);
    EXPECT_EQ(image.WrapT, 0x2901u);
}

} // namespace
