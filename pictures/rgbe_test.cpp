/*
 * Checks the RGBE writer and reader against each other and against files built byte by byte. Small
 * helpers join a text header to raw pixel bytes or make a picture whose values the format holds
 * exactly, and the tests pass them through scratch files. Round trips compare floats for equality,
 * the rounding test looks at the written bytes, and the refusal tests compare the text of the
 * error as well as its type. The last tests cover memory use on a broken file and the range of a
 * sky with a sun.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pictures/hdr.h"
#include "sky.h"
#include "hdr_test_support.h"

namespace hdr {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::scratchPath;

// Nothing is put between the two parts, so the text must bring its own newlines and blank line,
// and a malformed header reaches the reader as it is.
Bytes rgbeFile(const std::string& header, const Bytes& pixels = {}) {
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// Valid up to the resolution line, so a bad resolution is the only thing wrong with the header.
std::string header(const std::string& resolution) {
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + resolution + "\n";
}

// Values RGBE holds exactly: 8-bit mantissas of one exponent per pixel, the
// largest at least 128; left half in long runs, right half all different.
picture::FloatImage exactPicture(int width, int height) {
    picture::FloatImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The left half is 200, 50, 0 with exponent 130, that is 3.125, 0.78125 and 0.
            const bool plain = x < width / 2;
            // Stays within 1 to 254, clear of 0, which would read back as black.
            const int exponent = plain ? 130 : 1 + (x * 7 + y * 13) % 254;
            const int m[3] = {plain ? 200 : 128 + (x * 5 + y) % 128, plain ? 50 : (x * 3 + y * 11) % 256,
                              plain ? 0 : (x + y * 7) % 256};
            // The same formula as the reader's, so the values are exact and can be compared for
            // equality.
            for (int c = 0; c < 3; ++c) image.at(x, y)[c] = std::ldexp(float(m[c]), exponent - 136);
        }
    // One black pixel, to cover the exponent byte 0.
    image.at(0, 0)[0] = image.at(0, 0)[1] = image.at(0, 0)[2] = 0;
    return image;
}

TEST(Rgbe, WrittenPicturesReadBackExactly) {
    struct Case {
        int width, height;
        RgbeLayout layout;
    };
    // 5 is too narrow for run-length rows; 300 needs runs and literals split.
    for (const Case& c : {Case{5, 3, RgbeLayout::RunLength}, Case{40, 4, RgbeLayout::RunLength},
                          Case{300, 2, RgbeLayout::RunLength}, Case{40, 4, RgbeLayout::Flat}}) {
        // In the second row of the 300-wide picture, the 150 equal red bytes on the left become
        // runs of 127 and 23, and the 150 changing ones on the right become literals of 128 and
        // 22.
        const picture::FloatImage image = exactPicture(c.width, c.height);
        const std::string path = scratchPath("exact.hdr");
        writeRgbe(path, image, c.layout);
        const picture::FloatImage back = readRgbe(path);
        ASSERT_EQ(back.width, c.width);
        ASSERT_EQ(back.height, c.height);
        EXPECT_EQ(back.rgb, image.rgb) << c.width << " x " << c.height;
    }
}

TEST(Rgbe, ValuesBetweenMantissasRoundToTheNearest) {
    // (value in mantissa steps of exponent 130, the mantissa and exponent written)
    struct Case {
        double value;
        int mantissa, exponent;
    };
    // 255.6 rounds to 256, which does not fit a byte, so the exponent goes up to 131 and the
    // mantissa becomes 127.8 rounded, 128.
    for (const Case& c : {Case{200.4, 200, 130}, Case{200.6, 201, 130}, Case{128.49, 128, 130}, Case{255.6, 128, 131},
                          Case{255.4, 255, 130}}) {
        picture::FloatImage image(1, 1);
        // One mantissa step at exponent 130 is 2^-6, so 200.4 steps are 3.13125.
        image.at(0, 0)[0] = float(std::ldexp(c.value, 130 - 136));
        image.at(0, 0)[1] = image.at(0, 0)[0] / 2;
        const std::string path = scratchPath("round.hdr");
        writeRgbe(path, image, RgbeLayout::Flat);
        const Bytes bytes = test::readBytes(path);
        ASSERT_GE(bytes.size(), 4u);
        // A flat 1 x 1 picture ends with its only pixel, whatever the length of the header.
        const unsigned char* pixel = &bytes[bytes.size() - 4];
        EXPECT_EQ(pixel[0], c.mantissa) << c.value;
        EXPECT_EQ(pixel[3], c.exponent) << c.value;
        // Green is half of red and shares its exponent, so it must lie within half a step. At
        // exponent 131 the steps are twice as large: 127.8 becomes 63.9, written as 64.
        EXPECT_NEAR(pixel[1], c.value / 2 / (c.exponent == 131 ? 2 : 1), 0.5) << c.value;
    }
}

TEST(Rgbe, RunLengthRowsAreSmallerThanFlatOnes) {
    const picture::FloatImage image = exactPicture(300, 2);
    const std::string runs = scratchPath("runs.hdr"), flat = scratchPath("flat.hdr");
    writeRgbe(runs, image, RgbeLayout::RunLength);
    writeRgbe(flat, image, RgbeLayout::Flat);
    // A flat row takes 1200 bytes. The second row in runs takes 628: 4 for its header and 156 a
    // channel, nearly all of it the right half's literals.
    EXPECT_LT(test::readBytes(runs).size(), test::readBytes(flat).size() * 3 / 4);
}

TEST(Rgbe, DecodesMantissaTimesTwoToTheExponentLess136) {
    const std::string path = scratchPath("bytes.hdr");
    // Three pixels are too narrow for run-length rows, so the bytes are read flat. The first gives
    // 200 * 2^(140 - 136) = 3200; the second is black despite its mantissas of 255; the third has
    // the lowest exponent that is not black.
    test::writeBytes(path, rgbeFile("#?RGBE\n\n-Y 1 +X 3\n", {200, 100, 1, 140, 255, 255, 255, 0, 128, 0, 7, 1}));
    const picture::FloatImage image = readRgbe(path);
    const picture::FloatValues expected = {3200, 1600, 16, 0, 0, 0, std::ldexp(1.0f, -128), 0, std::ldexp(7.0f, -135)};
    EXPECT_EQ(image.rgb, expected);
}

TEST(Rgbe, RefusesBadFilesWithTheirReason) {
    // Bytes of every kind but a newline, as a file that is not text brings them.
    std::string binaryLine;
    // A newline would end the line early, so byte 10 is replaced by 0xFF. The line is 200 bytes
    // long, the count its messages give.
    for (int i = 0; i < 200; ++i) binaryLine.push_back(static_cast<char>(i % 255 + 1 == '\n' ? 0xFF : i % 255 + 1));
    const Bytes runHeader = {2, 2, 0, 8};
    // Width 8 needs at least 12 bytes a row: 4 for the header and one run of 2 bytes a channel.
    const auto row8 = [&](Bytes runs) {
        Bytes out = runHeader;
        out.insert(out.end(), runs.begin(), runs.end());
        out.resize(64, 0); // past the smallest size of a row, so the runs are what fails
        return out;
    };
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    };
    // Some cases fail later than they seem to. In "literal too long" the first 8 literals fill
    // red, and the 9 after them is a count for green. In "ends in a flat row" the 40 bytes pass
    // the size check, which asks for 24, but the first row takes 32 and leaves 8 for row 1.
    const Case cases[] = {
        {"empty", {}, "not a Radiance picture"},
        {"wrong magic", rgbeFile("#?RADIANCEX\n\n-Y 1 +X 1\n", {1, 2, 3, 4}), "not a Radiance picture"},
        {"PNG", {0x89, 'P', 'N', 'G', '\r', '\n'}, "not a Radiance picture"},
        {"xyze", rgbeFile("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n", {1, 2, 3, 4}),
         "pixel format 32-bit_rle_xyze is not supported"},
        {"bottom up", rgbeFile(header("+Y 1 +X 1"), {1, 2, 3, 4}), "orientation +Y +X is not supported"},
        {"mirrored", rgbeFile(header("-Y 1 -X 1"), {1, 2, 3, 4}), "orientation -Y -X is not supported"},
        {"by columns", rgbeFile(header("+X 1 -Y 1"), {1, 2, 3, 4}), "orientation +X -Y is not supported"},
        {"bad resolution", rgbeFile(header("-Y two +X 1"), {1, 2, 3, 4}), "bad resolution line \"-Y two +X 1\""},
        {"no pixels", rgbeFile(header("-Y 0 +X 4")), "no pixels"},
        {"endless header", rgbeFile("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"), "ends inside the header"},
        {"long header", rgbeFile("#?RADIANCE\n" + std::string(70000, 'a')), "longer than 64 KB"},
        {"huge", rgbeFile(header("-Y 100000 +X 100000"), {1, 2, 3, 4}), "100000 x 100000 pixels are more than 2^26"},
        {"short for its size", rgbeFile(header("-Y 8192 +X 8192"), Bytes(4096, 0)), "too short for 8192 x 8192"},
        {"run of 0", rgbeFile(header("-Y 1 +X 8"), row8({0})), "row 0: a run of length 0"},
        {"run too long", rgbeFile(header("-Y 1 +X 8"), row8({128 + 9, 7})), "row 0: a run of 9 goes past"},
        {"literal too long", rgbeFile(header("-Y 1 +X 8"), row8({8, 1, 2, 3, 4, 5, 6, 7, 8, 9})),
         "row 0: a run of 9 goes past"},
        {"width mismatch",
         rgbeFile(header("-Y 1 +X 8"),
                  [] {
                      Bytes row = {2, 2, 0, 9};
                      row.resize(64, 0);
                      return row;
                  }()),
         "run-length header gives width 9, not 8"},
        {"old-style runs", rgbeFile(header("-Y 1 +X 2"), {9, 9, 9, 130, 1, 1, 1, 1}), "old-style run-length"},
        {"ends in a flat row", rgbeFile(header("-Y 2 +X 8"), Bytes(40, 128)), "row 1: the file ends inside it"},
        {"cut after 20 bytes", rgbeFile("#?RADIANCE\nFORMAT=32"), "the header is cut short"},
        {"cut in the first line", rgbeFile("#?RADIAN"), "the header is cut short"},
        {"no blank line", rgbeFile("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n-Y 16 +X 32\n", Bytes(16 * 32 * 4, 7)),
         "the header has no blank line before the resolution line \"-Y 16 +X 32\""},
        {"binary resolution line", rgbeFile(header(binaryLine), {1, 2, 3, 4}),
         "bad resolution line (200 bytes, not printable text)"},
        {"binary format", rgbeFile("#?RADIANCE\nFORMAT=" + binaryLine + "\n\n-Y 1 +X 1\n", {1, 2, 3, 4}),
         "pixel format (200 bytes, not printable text) is not supported"},
    };
    for (const Case& c : cases) {
        const std::string path = scratchPath("bad.hdr");
        test::writeBytes(path, c.file);
        try {
            readRgbe(path);
            // Reached only if the file was read; the loop then goes on to the other cases.
            ADD_FAILURE() << c.what << ": read";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
            const std::string what = e.what();
            // Messages quote text from the file, so the binary cases would show here if raw bytes
            // got through.
            EXPECT_TRUE(std::all_of(what.begin(), what.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; }))
                << c.what << ": a message with bytes that are not printable";
        }
    }
}

TEST(Rgbe, RefusesARunLengthFileCutShort) {
    const std::string path = scratchPath("cut.hdr");
    writeRgbe(path, exactPicture(40, 4));
    Bytes bytes = test::readBytes(path);
    // In run-length form the last 20 bytes are the literal exponents of the last row's right half.
    // The size check needs only 48 bytes for this picture, so the cut is met while row 3 is
    // decoded.
    bytes.resize(bytes.size() - 20);
    test::writeBytes(path, bytes);
    EXPECT_THROW(
        try { readRgbe(path); } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "row 3: the file ends inside it");
            // Thrown on so that EXPECT_THROW still sees the error once its text has been compared.
            throw;
        },
        Error);
}

TEST(Rgbe, RefusesWhatIsNotAFile) {
    // A missing path, a device and a directory must all end in the same error type.
    for (const char* path : {"/nonexistent/sky.hdr", "/dev/null", "/tmp"}) EXPECT_THROW(readRgbe(path), Error) << path;
}

// A file of the size that 8192 x 8192 pixels of long runs take, whose 51st
// row is broken, against a real picture of 2048 x 2048 (48 MB of floats,
// from a file of a few hundred KB) to show the measurement sees what a
// reader allocates.
TEST(Rgbe, RefusalsStayWithinBoundedMemory) {
    // 0x20, 0 is a width of 8192.
    Bytes row = {2, 2, 0x20, 0};
    for (int channel = 0; channel < 4; ++channel) {
        for (int run = 0; run < 64; ++run) row.insert(row.end(), {128 + 127, 100});
        // 64 runs of 127 cover 8128 pixels, and this one covers the last 64. The row comes to 524
        // bytes, the least the reader accepts for this width.
        row.insert(row.end(), {128 + 8192 - 64 * 127, 100});
    }
    Bytes pixels;
    for (int y = 0; y < 50; ++y) pixels.insert(pixels.end(), row.begin(), row.end());
    // Row 50, counting from 0: a valid row header, then a count of 0.
    pixels.insert(pixels.end(), {2, 2, 0x20, 0, 0});
    // Zeros fill the file up to 524 * 8192 = 4292608 bytes, so the size check passes and the
    // refusal has to come from the broken row. Floats for the whole picture would take 805306368
    // bytes.
    pixels.resize(row.size() * 8192, 0);
    const std::string claims = scratchPath("claims.hdr");
    test::writeBytes(claims, rgbeFile(header("-Y 8192 +X 8192"), pixels));
    EXPECT_THROW(
        try { readRgbe(claims); } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "row 50: a run of length 0");
            throw;
        },
        Error);

    const std::string real = scratchPath("real.hdr");
    writeRgbe(real, picture::FloatImage(2048, 2048));

    // The first call ends in the error checked above, the second reads a whole picture.
    test::expectBoundedRefusal([&] { readRgbe(claims); }, [&] { readRgbe(real); });
}

TEST(Rgbe, SunnySkyKeepsItsSunThousandsOfTimesBrighter) {
    const std::string path = scratchPath("sky.hdr");
    writeRgbe(path, sunnySky(256, 128));
    const HdrPicture sky = readHdrPicture(path);
    EXPECT_EQ(sky.clearedPixels, 0u);
    // The third channel, blue, of the top left pixel.
    float brightest = 0, zenith = sky.image.at(0, 0)[2];
    for (float v : sky.image.rgb) brightest = std::max(brightest, v);
    // The largest mantissa of a pixel is at least 128, so one step is at most 1/128 of the value.
    EXPECT_NEAR(brightest, kSunRadiance, kSunRadiance / 128); // one 8-bit mantissa step
    EXPECT_GT(brightest / zenith, 1000);
}

} // namespace
} // namespace hdr
