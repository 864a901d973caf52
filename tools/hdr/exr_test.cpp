/*
 * Checks the EXR reader against pictures written by the OpenEXR library, through readExr for plain
 * pixels and readHdrPicture where clearing, counting or refusal is tested. The five-argument
 * writeExr template fills a file from a layout and a value function, and the tests work out the
 * expected pixels from the same values, so both sides must agree on coordinates and channel order.
 * Other helpers write a header without pixels or patch the bytes of a finished file to make its
 * claims exceed its content. Loops reuse one scratch path, so each case has to be written and read
 * before the next one starts.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfTiledOutputFile.h>
#include <half.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hdr.h"
#include "test_support.h"

namespace hdr {
namespace {

using test::scratchPath;

// What a test file looks like apart from its size and values. The tests fill it by position, as in
// {Imf::HALF, {"R", "G", "B"}, true}, so reordering or inserting fields changes the meaning of
// those lists; fields left out keep the defaults below, and {} alone is a float RGB scanline file
// with ZIP.
struct ExrLayout {
    Imf::PixelType type = Imf::FLOAT;
    std::vector<std::string> channels = {"R", "G", "B"};
    bool tiled = false;
    Imf::Compression compression = Imf::ZIP_COMPRESSION;
    Imath::V2i origin{0, 0};               // the data window's top left corner
    Imath::Box2i display = Imath::Box2i(); // empty: the data window's own
};

// A value every channel type holds exactly: quarters below 64.
float knownValue(int x, int y, int channel) { return float((x * 3 + y * 5 + channel * 7) % 256) / 4; }

// Written by the OpenEXR library: value(x, y, channel index) for each pixel.
template <typename Value>
void writeExr(const std::string& path, int width, int height, const ExrLayout& layout, Value value) {
    // Box corners are inclusive, hence the - 1: 9 x 130 pixels at (-5, 100) span (-5, 100) to (3,
    // 229).
    const Imath::Box2i window(layout.origin, layout.origin + Imath::V2i(width - 1, height - 1));
    Imf::Header header(layout.display.isEmpty() ? window : layout.display, window);
    header.compression() = layout.compression;
    const std::size_t count = layout.channels.size();
    // The same values in all three sample types, though only the array matching layout.type is
    // handed to the library. The frame buffer holds bare pointers into it, so these vectors must
    // outlive the write at the end.
    std::vector<float> floats(static_cast<std::size_t>(width) * height * count);
    std::vector<half> halves(floats.size());
    std::vector<std::uint32_t> uints(floats.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (std::size_t c = 0; c < count; ++c) {
                // Channels are interleaved in the order of layout.channels. x and y count from the
                // data window's corner, not from the display window's, so value(0, 0, c) is the
                // first stored pixel wherever origin lies.
                const std::size_t i = (static_cast<std::size_t>(y) * width + x) * count + c;
                floats[i] = value(x, y, static_cast<int>(c));
                halves[i] = half(floats[i]);
                // Drops the fraction, so a test that writes UINT has to expect floored values:
                // 5.75 is stored as 5.
                uints[i] = static_cast<std::uint32_t>(floats[i]);
            }
    const std::size_t size = layout.type == Imf::HALF ? sizeof(half) : 4;
    Imf::FrameBuffer buffer;
    for (std::size_t c = 0; c < count; ++c) {
        header.channels().insert(layout.channels[c], Imf::Channel(layout.type));
        const char* base = layout.type == Imf::HALF   ? reinterpret_cast<const char*>(halves.data() + c)
                           : layout.type == Imf::UINT ? reinterpret_cast<const char*>(uints.data() + c)
                                                      : reinterpret_cast<const char*>(floats.data() + c);
        // Slice::Make takes the address of the window's first pixel and shifts it for a window
        // that does not start at (0, 0). The strides step over the interleaved channels: for three
        // half channels 37 pixels wide, 6 bytes to the next pixel and 222 to the next row.
        buffer.insert(layout.channels[c],
                      Imf::Slice::Make(layout.type, base, window, count * size, count * size * width));
    }
    if (layout.tiled) {
        // The tile size must be in the header before the file is opened with it. Tiles of 16 x 8
        // do not divide the test pictures evenly: 37 x 70 gives 3 x 9 tiles, the last column 5
        // pixels wide and the last row 6 high.
        header.setTileDescription(Imf::TileDescription(16, 8));
        Imf::TiledOutputFile file(path.c_str(), header);
        file.setFrameBuffer(buffer);
        file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
    } else {
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(buffer);
        file.writePixels(height);
    }
}

// A header only: the pixels never written.
void writeExrHeader(const std::string& path, int width, int height, const std::vector<std::string>& channels) {
    const Imath::Box2i window(Imath::V2i(0, 0), Imath::V2i(width - 1, height - 1));
    Imf::Header header(window, window);
    for (const std::string& name : channels) header.channels().insert(name, Imf::Channel(Imf::HALF));
    // Opening writes the header and reserves the table of chunk offsets; closing without
    // writePixels leaves a file with no chunks behind that table.
    Imf::OutputFile file(path.c_str(), header);
}

// A file written for 1 x 16 pixels whose header is then made to claim
// 1 x 2^26: a row a chunk, so a table of 2^26 offsets (512 MB).
std::string tallClaim() {
    const std::string path = scratchPath("tall.exr");
    // NO_COMPRESSION is what makes a chunk one row. With ZIP's 16 rows a chunk the table would be
    // a sixteenth as long, and the chunk count the refusal test expects would not match.
    writeExr(path, 1, 16, {Imf::HALF, {"R", "G", "B"}, false, Imf::NO_COMPRESSION}, knownValue);
    std::vector<std::uint8_t> bytes = test::readBytes(path);
    // The explicit length keeps the embedded zero bytes: 11 for the name with its terminator and 6
    // for the type with its own.
    const std::string key("dataWindow\0box2i\0", 17);
    const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    // An EXPECT, because ASSERT macros cannot be used in a function that returns a value. If the
    // key were missing, at() below would throw instead of writing out of range.
    EXPECT_NE(at, bytes.end());
    // After the key come a 4-byte attribute size and then xMin, yMin and xMax at 4 bytes each, so
    // yMax starts 16 bytes on.
    const std::size_t maxY = static_cast<std::size_t>(at - bytes.begin()) + key.size() + 4 + 12;
    // yMax is inclusive and yMin is 0, so 2^26 rows end at 2^26 - 1. That is exactly the pixel
    // limit, which the window check lets through, leaving the length of the chunk table as the
    // ground for refusal.
    const std::uint32_t rows = (1u << 26) - 1;
    for (int i = 0; i < 4; ++i) bytes.at(maxY + i) = static_cast<std::uint8_t>(rows >> (8 * i));
    test::writeBytes(path, bytes);
    return path;
}

// The file at path with an attribute of a type no reader knows put first in
// its header, claiming 1.5 GB its file does not have.
[[maybe_unused]] std::vector<std::uint8_t> withHugeAttribute(const std::string& path) {
    std::vector<std::uint8_t> bytes = test::readBytes(path);
    // An attribute is a name, a type name, a 4-byte little-endian size and then its data; no data
    // is added here, so the size points far past the end of the file.
    const std::string name("note\0mystery\0", 13);
    std::vector<std::uint8_t> attribute(name.begin(), name.end());
    const std::uint32_t size = 0x60000000;
    for (int i = 0; i < 4; ++i) attribute.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    // The header's attributes begin after the 4-byte magic number and the 4-byte version field.
    bytes.insert(bytes.begin() + 8, attribute.begin(), attribute.end());
    return bytes;
}

// Exact comparison works because knownValue yields quarters up to 63.75, which half and float both
// represent without rounding.
TEST(Exr, WrittenPicturesReadBackExactly) {
    struct Case {
        const char* what;
        ExrLayout layout;
        int width, height;
    };
    // The sizes force partial chunks: 70 rows of ZIP scanlines are four chunks of 16 and one of 6,
    // and 20 x 9 in tiles needs 2 x 2. Alpha has to be decoded without reaching the result, and
    // the moved window has no display window of its own, so it must read back as a picture
    // starting at (0, 0).
    const Case cases[] = {
        {"float scanlines", {Imf::FLOAT}, 37, 70},
        {"half scanlines", {Imf::HALF}, 37, 70},
        {"uint scanlines", {Imf::UINT, {"R", "G", "B"}, false, Imf::NO_COMPRESSION}, 5, 3},
        {"half tiles", {Imf::HALF, {"R", "G", "B"}, true}, 37, 70},
        {"float tiles, PIZ", {Imf::FLOAT, {"R", "G", "B"}, true, Imf::PIZ_COMPRESSION}, 20, 9},
        {"with alpha", {Imf::HALF, {"R", "G", "B", "A"}}, 9, 4},
        {"moved data window", {Imf::FLOAT, {"R", "G", "B"}, false, Imf::RLE_COMPRESSION, {-5, 100}}, 9, 130},
        {"luminance only", {Imf::HALF, {"Y"}}, 9, 4},
    };
    for (const Case& c : cases) {
        const std::string path = scratchPath("exact.exr");
        const bool uint = c.layout.type == Imf::UINT;
        const auto value = [&](int x, int y, int channel) {
            return uint ? std::floor(knownValue(x, y, channel)) : knownValue(x, y, channel);
        };
        writeExr(path, c.width, c.height, c.layout, value);
        const picture::FloatImage image = readExr(path);
        ASSERT_EQ(image.width, c.width) << c.what;
        ASSERT_EQ(image.height, c.height) << c.what;
        // A single Y channel is copied to red, green and blue, so all three are compared with
        // channel 0.
        const bool grey = c.layout.channels.size() == 1;
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int channel = 0; channel < 3; ++channel)
                    wrong += image.at(x, y)[channel] != value(x, y, grey ? 0 : channel);
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

TEST(Exr, TheDisplayWindowIsThePictureAndWhatTheDataWindowMissesIsZero) {
    struct Case {
        const char* what;
        Imath::V2i origin; // of a data window of 9 x 5 pixels
        bool tiled;
    };
    // In picture coordinates, (14, 9) leaves only columns 14 to 19 and rows 9 to 11 covered, and
    // (-4, -3) only columns 0 to 4 and rows 0 to 1. (40, 0) shares rows but no columns with the
    // picture, which must then be zero throughout.
    const Case cases[] = {
        {"inside", {3, 2}, false},
        {"inside, tiled", {3, 2}, true},
        {"over the right and bottom", {14, 9}, false},
        {"over the top left", {-4, -3}, true},
        {"around it", {-2, -1}, false},
        {"apart from it", {40, 0}, false},
    };
    const Imath::Box2i display(Imath::V2i(0, 0), Imath::V2i(19, 11)); // 20 x 12
    for (const Case& c : cases) {
        const std::string path = scratchPath("window.exr");
        const ExrLayout layout{Imf::FLOAT, {"R", "G", "B"}, c.tiled, Imf::ZIP_COMPRESSION, c.origin, display};
        // The + 1 keeps stored values away from zero; knownValue(0, 0, 0) is 0 and could not be
        // told from an uncovered pixel.
        writeExr(path, 9, 5, layout, [](int x, int y, int channel) { return knownValue(x, y, channel) + 1; });
        const picture::FloatImage image = readExr(path);
        ASSERT_EQ(image.width, 20) << c.what;
        ASSERT_EQ(image.height, 12) << c.what;
        int wrong = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                const int dx = x - c.origin.x, dy = y - c.origin.y;
                const bool stored = dx >= 0 && dx < 9 && dy >= 0 && dy < 5;
                for (int channel = 0; channel < 3; ++channel)
                    wrong += image.at(x, y)[channel] != (stored ? knownValue(dx, dy, channel) + 1 : 0.0f);
            }
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

// Without R, the reader must fall back to Y even though G and B exist. Four rows make one ZIP
// chunk but four chunks with RLE or no compression, so the decoder is both started once and
// updated for later chunks.
TEST(Exr, LuminanceBesideChannelsThatAreNotReadIsGrey) {
    for (const Imf::Compression compression : {Imf::RLE_COMPRESSION, Imf::ZIP_COMPRESSION, Imf::NO_COMPRESSION}) {
        const std::string path = scratchPath("luminance.exr");
        writeExr(path, 9, 4, {Imf::HALF, {"B", "G", "Y"}, false, compression}, knownValue);
        const picture::FloatImage image = readExr(path);
        int wrong = 0;
        // Y is the third name in the layout, so its values were written with channel index 2.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x)
                for (int channel = 0; channel < 3; ++channel) wrong += image.at(x, y)[channel] != knownValue(x, y, 2);
        EXPECT_EQ(wrong, 0) << "compression " << compression;
    }
}

TEST(Exr, ValuesALittleBelowZeroAreToldApart) {
    const std::string path = scratchPath("negatives.exr");
    // Pixel 0 holds -1e-4 in red, pixel 1 -0.5 in blue, pixel 2 a NaN and a negative.
    writeExr(path, 4, 1, {}, [](int x, int, int channel) {
        if (x == 0 && channel == 0) return -1e-4f;
        if (x == 1 && channel == 2) return -0.5f;
        if (x == 2) return channel == 0 ? std::numeric_limits<float>::quiet_NaN() : -2.0f;
        return 1.0f;
    });
    const HdrPicture picture = readHdrPicture(path);
    EXPECT_EQ(picture.clearedPixels, 3u);
    // All three bad pixels are cleared, but the one that also holds a NaN stays out of the
    // negatives: were it included, the count would be 3 and the lowest value -2.
    EXPECT_EQ(picture.negatives.pixels, 2u);
    EXPECT_EQ(picture.negatives.lowest, -0.5f);
}

TEST(Exr, NonFiniteAndNegativeValuesBecomeZeroAndAreCounted) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::string path = scratchPath("bad-values.exr");
    // One bad value in each of pixels 0 to 3 of the first row.
    const float bad[] = {nan, inf, -inf, -1.0f};
    writeExr(path, 6, 2, {}, [&](int x, int y, int channel) {
        // The bad value moves through the channels with x % 3, so pixel 3 is back at red. Only
        // that channel may turn to zero; its neighbours in the same pixel must keep their values.
        return y == 0 && x < 4 && channel == x % 3 ? bad[x] : knownValue(x, y, channel);
    });
    const HdrPicture picture = readHdrPicture(path);
    EXPECT_EQ(picture.clearedPixels, 4u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(picture.image.at(x, y)[c], y == 0 && x < 4 && c == x % 3 ? 0.0f : knownValue(x, y, c));
}

TEST(Exr, RefusesBadFilesWithTheirReason) {
    const std::string good = scratchPath("good.exr");
    // Uncompressed, the pixels need 40 x 40 x 6 = 9600 bytes, far more than half the file can
    // hold.
    writeExr(good, 40, 40, {Imf::HALF, {"R", "G", "B"}, false, Imf::NO_COMPRESSION}, knownValue);
    std::vector<std::uint8_t> cut = test::readBytes(good);
    cut.resize(cut.size() / 2);
    const std::string truncated = scratchPath("truncated.exr");
    test::writeBytes(truncated, cut);

    const std::string allNan = scratchPath("nan.exr");
    writeExr(allNan, 3, 2, {}, [](int, int, int) { return std::numeric_limits<float>::quiet_NaN(); });
    const std::string depth = scratchPath("depth.exr");
    writeExrHeader(depth, 4, 4, {"Z"});
    const std::string huge = scratchPath("huge.exr");
    writeExrHeader(huge, 10000, 10000, {"R", "G", "B"});
    const std::string empty = scratchPath("empty.exr");
    // 8192 x 8192 is exactly 2^26 pixels, which the size limit allows, so this file must be
    // refused for its missing pixels; 10000 x 10000 above exceeds the limit itself.
    writeExrHeader(empty, 8192, 8192, {"R", "G", "B"});
    const std::string text = scratchPath("text.exr");
    test::writeBytes(text, {'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string exrMagicOnly = scratchPath("magic.exr");
    test::writeBytes(exrMagicOnly, {0x76, 0x2F, 0x31, 0x01, 2, 0});

    struct Case {
        std::string path;
        const char* reason; // nothing: the library's own text, whatever it says
    };
    const Case cases[] = {
        {truncated, "Unexpected end of file"},
        {allNan, "every pixel holds a NaN or an infinity"},
        {depth, "no R, G and B channels and no Y channel (channels: Z)"},
        {huge, "10000 x 10000 pixels are more than 2^26"},
        {empty, "incomplete"},
        {tallClaim(), "table of 67108864 chunks alone takes 536870912"},
        {text, "neither a Radiance (.hdr) nor an OpenEXR (.exr) picture"},
        {exrMagicOnly, nullptr},
        {"/nonexistent.exr", "no such file"},
    };
    for (const Case& c : cases) {
        try {
            readHdrPicture(c.path);
            ADD_FAILURE() << c.path << ": read";
        } catch (const Error& e) {
            const std::string what = e.what();
            // Checked for every case, and the only demand on the text where reason is null. An
            // exception of another type is not caught here and fails the test.
            EXPECT_FALSE(what.empty()) << c.path;
            if (c.reason) {
                EXPECT_NE(what.find(c.reason), std::string::npos) << c.path << ": " << what;
            }
        }
    }
}

TEST(Exr, RefusalsStayWithinBoundedMemory) {
    const std::string empty = scratchPath("empty.exr");
    writeExrHeader(empty, 8192, 8192, {"R", "G", "B"});
    const std::string real = scratchPath("real.exr");
    // A complete picture to set beside the refusal: as floats it takes 2048 x 2048 x 12 bytes,
    // about 50 MB, where the empty file's claimed size would take about 805 MB.
    writeExr(real, 2048, 2048, {Imf::HALF}, [](int, int, int) { return 0.5f; });
    test::expectBoundedRefusal([&] { readExr(empty); }, [&] { readExr(real); });
}

// What a header claims is no measure of what may be allocated for it: in a
// child process of 1 GB of address space, a file whose attribute claims
// 1.5 GB is read or refused with a reason, never left to run out of memory.
TEST(Exr, AnAttributeClaimingMoreThanTheFileIsNoAllocation) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#else
    const std::string good = scratchPath("attribute-base.exr");
    writeExr(good, 40, 20, {Imf::HALF}, knownValue);
    const std::string big = scratchPath("big-attribute.exr");
    // Prepared before the fork, so that the child does nothing but read under the limit.
    test::writeBytes(big, withHugeAttribute(good));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 2^30 bytes is less than the 0x60000000 the attribute claims, so allocating the claimed
        // size cannot succeed in the child. The limit is set after the fork and leaves the test
        // process alone.
        const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
        setrlimit(RLIMIT_AS, &limit);
        try {
            readExr(big);
        } catch (const Error& e) {
            // A refusal for want of memory is what must not happen.
            const std::string what = e.what();
            if (what.find("alloc") != std::string::npos || what.find("memory") != std::string::npos) _exit(1);
        } catch (...) {
            // Running out of memory may also surface as std::bad_alloc, which is not an Error and
            // ends up here.
            _exit(1);
        }
        // _exit ends the child at once, without returning into the test runner or flushing output
        // buffers copied from the parent. Reading the file and refusing it for another reason both
        // count as success.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WIFEXITED is false for a child killed by a signal, so a crash fails the test as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
#endif
}

} // namespace
} // namespace hdr
