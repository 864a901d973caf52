// Files that the fuzzers tried, or that a small file may claim, kept as
// ordinary tests: pictures far larger than their file, refused before any
// buffer of that size is allocated.
#include <algorithm>
#include <cerrno>
#include <csetjmp>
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

#include "allocation_watch.h"
#include "byte_order.h"
#include "gl_bmp.h"
#include "jpeg_image.h"
#include "jpeg_writer.h"
#include "pictures/picture.h"

namespace {

using Bytes = std::vector<uint8_t>;

using byte_order::appendBe32;
using byte_order::appendLe16;
using byte_order::appendLe32;

Bytes tgaHeader(uint32_t width, uint32_t height, uint8_t bits) {
    Bytes out(12, 0);
    out[2] = 2;
    appendLe16(out, width), appendLe16(out, height);
    out.push_back(bits), out.push_back(0);
    return out;
}

// File and information headers, then paletteEntries zero entries.
Bytes bmpHeaders(int32_t width, int32_t height, uint16_t bits, uint32_t imageSize = 0, uint32_t paletteEntries = 0) {
    Bytes out{'B', 'M'};
    const uint32_t offset = 54 + paletteEntries * 4;
    appendLe32(out, offset), appendLe32(out, 0), appendLe32(out, offset);
    appendLe32(out, 40), appendLe32(out, uint32_t(width)), appendLe32(out, uint32_t(height));
    appendLe16(out, 1), appendLe16(out, bits), appendLe32(out, 0), appendLe32(out, imageSize);
    appendLe32(out, 0), appendLe32(out, 0), appendLe32(out, paletteEntries), appendLe32(out, 0);
    out.resize(out.size() + paletteEntries * 4, 0);
    return out;
}

void pngChunk(Bytes& out, const char* type, const Bytes& data, uint32_t claimedLength) {
    appendBe32(out, claimedLength);
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendBe32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}
void pngChunk(Bytes& out, const char* type, const Bytes& data) { pngChunk(out, type, data, uint32_t(data.size())); }

// Signature and the header chunk; colour type 6 is RGBA, 3 a palette.
Bytes pngHeader(uint32_t width, uint32_t height, uint8_t colourType = 6) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, header;
    appendBe32(header, width), appendBe32(header, height);
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    pngChunk(out, "IHDR", header);
    return out;
}

// Found by texture_png: a suggested-palette chunk whose header claims
// 1,080,062,846 bytes, in a file of 99, made libpng allocate them.
Bytes pngClaimingAHugeChunk() {
    Bytes out = pngHeader(33, 17, 3);
    pngChunk(out, "sPLT", {}, 1080062846);
    out.erase(out.end() - 4, out.end()); // the file ends where the chunk's data would start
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
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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
    Bytes bytes = test_support::encodeFlatJpeg({.fullSampling = true, .progressive = true}, {128, 128, 128});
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
    test_support::AllocationWatch probe;
    ASSERT_TRUE(image.LoadFromImageFile(path));
    EXPECT_GE(probe.largest(), size_t(64 * 64 * 4));
    EXPECT_GE(probe.peak(), size_t(64 * 64 * 4));
}

TEST(FuzzRegressions, PicturesLargerThanTheirFileAreRefusedWithoutAllocatingThem) {
    for (const Claim& claim : claims()) {
        SCOPED_TRACE(claim.name);
        const std::string path = writeFile(claim.file, claim.bytes);
        TGLBMP image;
        test_support::AllocationWatch probe;
        bool loaded = true;
        try {
            loaded = image.LoadFromImageFile(path);
        } catch (const TextureError&) {
            loaded = false;
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(image.Pixels, nullptr);
        EXPECT_LT(probe.largest(), kSmallAllocation) << claim.bytes.size() << "-byte file";
    }
}

// The chunks libpng skips since that finding include none that the pixels
// need: a palette entry's transparency still becomes the pixel's alpha.
TEST(FuzzRegressions, PngPaletteTransparencyStillReachesAlpha) {
    Bytes png = pngHeader(1, 1, 3);
    pngChunk(png, "PLTE", {10, 20, 30});
    pngChunk(png, "tRNS", {0x40});
    pngChunk(png, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    const Bytes row{0, 0}; // filter byte, palette index 0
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

// ---- hostile files in every reader, with the peak memory they may cost ----

// A 1-bit grey PNG of width x height, all black: deflate shrinks its zero
// rows about a thousand times, and 4 bytes a pixel are 32 times the rows.
Bytes blackBitPng(uint32_t width, uint32_t height) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, header;
    appendBe32(header, width), appendBe32(header, height);
    header.insert(header.end(), {1, 0, 0, 0, 0});
    pngChunk(out, "IHDR", header);
    z_stream z{};
    deflateInit(&z, 9);
    const Bytes row(1 + (width + 7) / 8, 0);
    Bytes deflated(1 << 16);
    Bytes idat;
    for (uint32_t y = 0; y < height; ++y) {
        z.next_in = const_cast<Bytef*>(row.data()), z.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = deflated.data(), z.avail_out = uInt(deflated.size());
            deflate(&z, flush);
            idat.insert(idat.end(), deflated.data(), z.next_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    pngChunk(out, "IDAT", idat);
    pngChunk(out, "IEND", {});
    return out;
}

// A whole JPEG picture of some noise by our tools.
Bytes noiseJpeg(int width, int height, bool progressive) {
    picture::Picture pic(width, height);
    for (size_t i = 0; i < pic.rgb.size(); ++i) pic.rgb[i] = uint8_t(i * 7919 % 251);
    const std::string path = (tempDir() / "noise.jpg").string();
    picture::writeJpeg(path, pic, 90);
    Bytes bytes = readFile(path);
    if (!progressive) return bytes;
    // Re-encoded progressive with libjpeg's own transcoding.
    jpeg_decompress_struct in;
    jpeg_compress_struct out;
    jpeg_error_mgr inErr, outErr;
    in.err = jpeg_std_error(&inErr), out.err = jpeg_std_error(&outErr);
    jpeg_create_decompress(&in), jpeg_create_compress(&out);
    jpeg_mem_src(&in, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &buffer, &size);
    jpeg_copy_critical_parameters(&in, &out);
    jpeg_simple_progression(&out);
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    jpeg_finish_decompress(&in);
    jpeg_destroy_compress(&out), jpeg_destroy_decompress(&in);
    Bytes result(buffer, buffer + size);
    std::free(buffer);
    return result;
}

Bytes cut(Bytes bytes, size_t drop) {
    bytes.resize(bytes.size() - std::min(drop, bytes.size()));
    return bytes;
}

// Comment segments of 65,533 bytes each right behind the start of the image.
Bytes paddedWithComments(const Bytes& jpeg, int segments) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (int i = 0; i < segments; ++i) {
        out.insert(out.end(), {0xFF, 0xFE, 0xFF, 0xFF});
        out.resize(out.size() + 65533, 'x');
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The GLUT programs' decoding, with a fatal error jumping back here instead
// of ending the process (as the jpeg_image fuzz target runs it).
std::jmp_buf glutJump;
char glutMessage[JMSG_LENGTH_MAX + 200];
[[noreturn]] void glutJumpBack(j_common_ptr cInfo, const char* message) {
    std::snprintf(glutMessage, sizeof glutMessage, "%s", message);
    jpeg_destroy(cInfo);
    std::longjmp(glutJump, 1);
}
[[noreturn]] void glutErrorExit(j_common_ptr cInfo) {
    char text[JMSG_LENGTH_MAX];
    cInfo->err->format_message(cInfo, text);
    glutJumpBack(cInfo, text);
}
void glutPrepare(jpeg_error_mgr& err) {
    err.error_exit = glutErrorExit;
    err.output_message = [](j_common_ptr) {};
}
const JpegFatal glutFatal{glutPrepare, glutJumpBack};
bool glutDecode(std::FILE* file, tImageJPG& image) {
    if (setjmp(glutJump)) return false;
    decodeJpegImage(file, image, RowOrder::BottomUp, nullptr, 0, glutFatal);
    return true;
}

// What a reader says of a file: "" when it took it, else its message.
using Reader = std::string (*)(const std::string& path);

std::string textureReader(const std::string& path) {
    TGLBMP image;
    try {
        return image.LoadFromImageFile(path) ? "" : image.Refusal;
    } catch (const TextureError& e) {
        return e.what();
    }
}

std::string toolReader(const std::string& path) {
    try {
        picture::readPicture(path);
        return "";
    } catch (const picture::Error& e) {
        return e.what();
    }
}

std::string glutReader(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "cannot open";
    tImageJPG image{};
    const bool decoded = glutDecode(file, image);
    std::fclose(file);
    delete[] image.data;
    return decoded ? "" : glutMessage;
}

constexpr size_t MB = 1 << 20;

struct Hostile {
    const char* name;
    const char* file;
    Bytes (*bytes)();
    Reader reader;
    const char* outcome; // "" = taken, else a part of the message
    size_t peakBound;
};

Bytes pngOf8192Square() { return blackBitPng(8192, 8192); }
Bytes pngOf20000Square() { return blackBitPng(20000, 20000); }
Bytes paddedProgressive() { return paddedWithComments(progressiveClaiming(8192, 8192), 4); }
Bytes smallClaim() { return progressiveClaiming(8192, 8192); }
Bytes cutInItsData() { return cut(noiseJpeg(64, 64, false), 1000); }
Bytes cutProgressive() { return cut(noiseJpeg(64, 64, true), 1000); }
Bytes noEndMarker() { return cut(noiseJpeg(64, 64, false), 2); }
Bytes progressiveNoEndMarker() { return cut(noiseJpeg(64, 64, true), 2); }

const Hostile hostileFiles[] = {
    {"8 KB 1-bit PNG of 8192 x 8192", "bomb.png", pngOf8192Square, textureReader, "too large", 4 * MB},
    {"48 KB 1-bit PNG of 20000 x 20000", "bomb2.png", pngOf20000Square, textureReader, "too large", 4 * MB},
    {"8 KB 1-bit PNG in the tools", "bomb.png", pngOf8192Square, toolReader, "too large", 4 * MB},
    {"PNG text chunk claiming a gigabyte in the tools", "text.png", pngClaimingAHugeChunk, toolReader,
     "chunk longer than the file", 4 * MB},
    {"262 KB of comments and 8192 x 8192 progressive", "pad.jpg", paddedProgressive, textureReader, "too large",
     4 * MB},
    {"the same in the GLUT programs", "pad.jpg", paddedProgressive, glutReader, "too large", 4 * MB},
    {"the same in the tools", "pad.jpg", paddedProgressive, toolReader, "too large", 4 * MB},
    {"few bytes claiming 8192 x 8192 in the tools", "claim.jpg", smallClaim, toolReader, "too large", 4 * MB},
    {"JPEG cut inside its data", "cut.jpg", cutInItsData, textureReader, "Premature end of JPEG file", 4 * MB},
    {"progressive JPEG cut inside its data", "pcut.jpg", cutProgressive, textureReader, "Premature end of JPEG file",
     4 * MB},
    {"JPEG cut inside its data in the tools", "cut.jpg", cutInItsData, toolReader, "Premature end of JPEG file",
     4 * MB},
    {"JPEG without its end marker", "noend.jpg", noEndMarker, textureReader, "", 4 * MB},
    {"progressive JPEG without its end marker", "pnoend.jpg", progressiveNoEndMarker, textureReader, "", 4 * MB},
    {"JPEG without its end marker in the tools", "noend.jpg", noEndMarker, toolReader, "", 4 * MB},
};

TEST(HostileFiles, EveryReaderRefusesOrTakesThemWithinItsMemoryBound) {
    for (const Hostile& h : hostileFiles) {
        SCOPED_TRACE(h.name);
        const std::string path = writeFile(h.file, h.bytes());
        test_support::AllocationWatch probe;
        const std::string outcome = h.reader(path);
        const size_t peak = probe.peak();
        if (*h.outcome == '\0')
            EXPECT_EQ(outcome, "");
        else
            EXPECT_NE(outcome.find(h.outcome), std::string::npos) << outcome;
        EXPECT_LT(peak, h.peakBound) << peak / MB << " MB";
    }
}

// The whole data is there: the pixels are those of the complete file.
TEST(HostileFiles, AMissingEndMarkerGivesThePixelsOfTheCompleteFile) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "sequential");
        const Bytes whole = noiseJpeg(64, 64, progressive);
        TGLBMP complete, missing;
        ASSERT_TRUE(complete.LoadFromImageFile(writeFile("whole.jpg", whole))) << complete.Refusal;
        ASSERT_TRUE(missing.LoadFromImageFile(writeFile("noend.jpg", cut(whole, 2)))) << missing.Refusal;
        EXPECT_EQ(Bytes(missing.Pixels.get(), missing.Pixels.get() + 64 * 64 * 4),
                  Bytes(complete.Pixels.get(), complete.Pixels.get() + 64 * 64 * 4));
        // A progressive file cut between two scans lacks data, though no scan is cut.
        if (progressive) {
            size_t lastScan = whole.size() - 2;
            while (!(whole[lastScan] == 0xFF && whole[lastScan + 1] == 0xDA)) --lastScan;
            EXPECT_NE(textureReader(writeFile("scans.jpg", Bytes(whole.begin(), whole.begin() + long(lastScan))))
                          .find("Premature end of JPEG file"),
                      std::string::npos);
        }
    }
}

// A gigabyte that is no picture (a sparse file: nothing is written) is
// refused after its first bytes, whatever its name says.
TEST(HostileFiles, AHugeFileThatIsNoPictureIsRefusedAtOnce) {
    const struct {
        const char* file;
        Reader reader;
        const char* outcome;
    } cases[] = {
        {"huge.jpg", textureReader, "Not a JPEG file"},
        {"huge.png", textureReader, "PNG"},
        {"huge.bmp", textureReader, "signature"},
        {"huge.tga", textureReader, "TGA image type 0"},
        {"huge.jpg", toolReader, "neither a JPEG nor a PNG"},
        {"huge.jpg", glutReader, "Not a JPEG file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (tempDir() / c.file).string();
        std::filesystem::remove(path);
        { std::ofstream touch(path); }
        std::filesystem::resize_file(path, uintmax_t(1) << 30);
        test_support::AllocationWatch probe;
        const std::string outcome = c.reader(path);
        EXPECT_NE(outcome.find(c.outcome), std::string::npos) << outcome;
        EXPECT_LT(probe.peak(), 4 * MB);
        std::filesystem::remove(path);
    }
}

} // namespace
