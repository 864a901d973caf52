// Files that the fuzzers tried, or that a small file may claim, kept as
// ordinary tests: pictures far larger than their file, refused before any
// buffer of that size is allocated.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <unistd.h>
#include <zlib.h>

#include "gl_bmp.h"
#include "jpeg_image.h"
#include "picture.h"

// The largest single malloc since the last reset, libjpeg's and libpng's
// included (operator new comes here too). Under AddressSanitizer its
// allocator hook sees them; otherwise malloc itself is replaced, as glibc
// allows, by one that forwards to glibc's.
namespace {
std::size_t largestRequest = 0;
void note(std::size_t size) {
    if (size > largestRequest) largestRequest = size;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
namespace {
void noteMalloc(const volatile void*, std::size_t size) { note(size); }
void noteFree(const volatile void*) {}
const int mallocHooked = __sanitizer_install_malloc_and_free_hooks(noteMalloc, noteFree);
} // namespace
#else
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* malloc(std::size_t size) {
    note(size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    note(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    note(size);
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

using Bytes = std::vector<uint8_t>;

void le16(Bytes& out, uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); }
void le32(Bytes& out, uint32_t v) { le16(out, v & 0xFFFF), le16(out, v >> 16); }
void be32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xFF);
}

Bytes tgaHeader(uint32_t width, uint32_t height, uint8_t bits) {
    Bytes out(12, 0);
    out[2] = 2;
    le16(out, width), le16(out, height);
    out.push_back(bits), out.push_back(0);
    return out;
}

// File and information headers, then paletteEntries zero entries.
Bytes bmpHeaders(int32_t width, int32_t height, uint16_t bits, uint32_t imageSize = 0, uint32_t paletteEntries = 0) {
    Bytes out{'B', 'M'};
    const uint32_t offset = 54 + paletteEntries * 4;
    le32(out, offset), le32(out, 0), le32(out, offset);
    le32(out, 40), le32(out, uint32_t(width)), le32(out, uint32_t(height));
    le16(out, 1), le16(out, bits), le32(out, 0), le32(out, imageSize);
    le32(out, 0), le32(out, 0), le32(out, paletteEntries), le32(out, 0);
    out.resize(out.size() + paletteEntries * 4, 0);
    return out;
}

void pngChunk(Bytes& out, const char* type, const Bytes& data, uint32_t claimedLength) {
    be32(out, claimedLength);
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}
void pngChunk(Bytes& out, const char* type, const Bytes& data) { pngChunk(out, type, data, uint32_t(data.size())); }

// Signature and the header chunk; colour type 6 is RGBA, 3 a palette.
Bytes pngHeader(uint32_t width, uint32_t height, uint8_t colourType = 6) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, header;
    be32(header, width), be32(header, height);
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    pngChunk(out, "IHDR", header);
    return out;
}

// Found by texture_png: a suggested-palette chunk whose header claims
// 1,080,062,846 bytes, in a file of 99, made libpng allocate them.
Bytes pngClaimingAHugeChunk() {
    Bytes out = pngHeader(33, 17, 3);
    pngChunk(out, "sPLT", {}, 1080062846);
    out.resize(out.size() - 4);  // the file ends where the chunk's data would start
    out.insert(out.end(), {'p', 'a', 'l', 'e', 't', 't', 'e', 0, 8});
    return out;
}

std::filesystem::path tempDir() {
    auto dir = std::filesystem::temp_directory_path() / ("fuzz_regressions_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

struct RemoveTempDir : testing::Environment {
    void TearDown() override { std::filesystem::remove_all(tempDir()); }
};
const testing::Environment* const removeTempDir = testing::AddGlobalTestEnvironment(new RemoveTempDir);

std::string writeFile(const std::string& name, const Bytes& bytes) {
    const std::string path = (tempDir() / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A small JPEG picture by our tools, its frame header then set to claim
// width x height.
Bytes jpegClaiming(uint16_t width, uint16_t height) {
    const std::string path = (tempDir() / "small.jpg").string();
    picture::writeJpeg(path, picture::Picture(16, 16));
    Bytes bytes = readFile(path);
    for (size_t i = 0; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = uint8_t(height >> 8), bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8), bytes[i + 8] = uint8_t(width);
            return bytes;
        }
    ADD_FAILURE() << "no baseline frame header";
    return bytes;
}

// A progressive 4:4:4 JPEG picture claiming width x height, cut off just
// one byte into its first scan: libjpeg fills in the rest, and keeps all
// coefficients of a progressive picture, 6 bytes a pixel besides the 3 of
// the decoded rows.
Bytes progressiveClaiming(uint16_t width, uint16_t height) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 16, info.image_height = 16, info.input_components = 3, info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(16 * 3, 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(out, out + size);
    std::free(out);
    // Marker segments from the start of the image, up to the first scan.
    for (size_t i = 2; i + 4 < bytes.size(); i += 2 + (size_t(bytes[i + 2]) << 8 | bytes[i + 3])) {
        if (bytes[i + 1] == 0xC2) {
            bytes[i + 5] = uint8_t(height >> 8), bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8), bytes[i + 8] = uint8_t(width);
        } else if (bytes[i + 1] == 0xDA) {
            bytes.resize(i + 2 + (size_t(bytes[i + 2]) << 8 | bytes[i + 3]) + 1);
            return bytes;
        }
    }
    ADD_FAILURE() << "no scan header";
    return bytes;
}

struct Claim {
    const char* name;
    const char* file;
    Bytes bytes;
};

std::vector<Claim> claims() {
    // Beside the texture tests' own huge TGA, BMP and JPEG headers.
    return {
        {"top-down 24-bit BMP of 8,192 x -8,192 without pixels", "c.bmp", bmpHeaders(8192, -8192, 24)},
        {"8-bit BMP of 30,000 x 30,000 with its palette only", "d.bmp", bmpHeaders(30000, 30000, 8, 0, 256)},
        {"4-bit BMP of 40,000 x 40,000 with its palette only", "e.bmp", bmpHeaders(40000, 40000, 4, 0, 16)},
        {"16-bit BMP whose image size field says 2^31 - 1", "f.bmp", bmpHeaders(1, 1, 16, 0x7FFFFFFF)},
        {"1 x 1 24-bit BMP whose image size field says 4 GiB - 1", "g.bmp", bmpHeaders(1, 1, 24, 0xFFFFFFFF)},
        {"PNG of 65,535 x 65,535, header only", "a.png", pngHeader(65535, 65535)},
        {"PNG of 2^31 - 1 x 1, header only", "b.png", pngHeader(0x7FFFFFFF, 1)},
        {"PNG with a chunk claiming a gigabyte", "c.png", pngClaimingAHugeChunk()},
        {"JPEG of 65,535 x 1 in under a kilobyte", "b.jpg", jpegClaiming(65535, 1)},
    };
}

constexpr size_t kSmallAllocation = 1 << 20;

TEST(FuzzRegressions, AllocationProbeSeesAPixelBuffer) {
    Bytes tga = tgaHeader(64, 64, 32);
    tga.resize(tga.size() + 64 * 64 * 4, 0x80);
    const std::string path = writeFile("sound.tga", tga);
    TGLBMP image;
    largestRequest = 0;
    ASSERT_TRUE(image.LoadFromImageFile(path));
    EXPECT_GE(largestRequest, size_t(64 * 64 * 4));
}

TEST(FuzzRegressions, PicturesLargerThanTheirFileAreRefusedWithoutAllocatingThem) {
    for (const Claim& claim : claims()) {
        SCOPED_TRACE(claim.name);
        const std::string path = writeFile(claim.file, claim.bytes);
        TGLBMP image;
        largestRequest = 0;
        bool loaded = true;
        try {
            loaded = image.LoadFromImageFile(path);
        } catch (const TextureError&) {
            loaded = false;
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(image.Pixels, nullptr);
        EXPECT_LT(largestRequest, kSmallAllocation) << claim.bytes.size() << "-byte file";
    }
}

// The chunks libpng skips since that finding include none that the pixels
// need: a palette entry's transparency still becomes the pixel's alpha.
TEST(FuzzRegressions, PngPaletteTransparencyStillReachesAlpha) {
    Bytes png = pngHeader(1, 1, 3);
    pngChunk(png, "PLTE", {10, 20, 30});
    pngChunk(png, "tRNS", {0x40});
    pngChunk(png, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    const Bytes row{0, 0};  // filter byte, palette index 0
    Bytes deflated(compressBound(uLong(row.size())));
    uLongf length = uLongf(deflated.size());
    ASSERT_EQ(compress(deflated.data(), &length, row.data(), uLong(row.size())), Z_OK);
    deflated.resize(length);
    pngChunk(png, "IDAT", deflated);
    pngChunk(png, "IEND", {});
    TGLBMP image;
    ASSERT_TRUE(image.LoadFromImageFile(writeFile("alpha.png", png))) << image.Refusal;
    ASSERT_EQ(image.Width, 1);
    EXPECT_EQ(Bytes(image.Pixels.get(), image.Pixels.get() + 4), (Bytes{10, 20, 30, 0x40}));
}

// With the fixed limit of 2^26 pixels alone, a file of a few hundred bytes
// like this one made the decoding in the jpeg_image fuzz target peak at
// 405 MB. The GLUT programs' decoding now ends it libjpeg's way: a message
// and exit status 1.
TEST(FuzzRegressions, JpegDecodingRefusesAProgressivePictureOfEightThousandSquareInAFewBytes) {
    const Bytes bytes = progressiveClaiming(8192, 8192);
    ASSERT_LT(bytes.size(), 1000u);
    const std::string path = writeFile("progressive.jpg", bytes);
    EXPECT_EXIT(
        {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            tImageJPG image{};
            decodeJpegImage(file, image, RowOrder::BottomUp);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "8192 x 8192 pixels is too large");
}

// The same cut-off file at 4096 x 4096 is still decoded, as libjpeg does
// any file that ends early.
TEST(FuzzRegressions, JpegDecodingFillsInATruncatedPictureUpTo4096Square) {
    const std::string path = writeFile("truncated.jpg", progressiveClaiming(4096, 4096));
    EXPECT_EXIT(
        {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            tImageJPG image{};
            decodeJpegImage(file, image, RowOrder::BottomUp);
            std::exit(image.sizeX == 4096 && image.sizeY == 4096 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

// A real picture past 4096 x 4096 brings its data and decodes as before.
TEST(FuzzRegressions, JpegDecodingKeepsLargePicturesThatBringTheirData) {
    picture::Picture pic(4200, 4100);
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) pic.set(x, y, uint8_t(x * 7), uint8_t(y * 5), uint8_t((x ^ y) * 3));
    const std::string path = (tempDir() / "large.jpg").string();
    picture::writeJpeg(path, pic, 75);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    tImageJPG image{};
    decodeJpegImage(file, image, RowOrder::TopDown);
    std::fclose(file);
    EXPECT_EQ(image.sizeX, 4200);
    EXPECT_EQ(image.sizeY, 4100);
    delete[] image.data;
}

} // namespace
