/*
 * Tests decoding and scaling against pictures whose pixels can be computed. encode draws cells of
 * flat colour and compresses them in memory, openBytes presents the bytes as a FILE, and
 * expectKnownPicture recomputes each pixel from cellColour to compare. Tables of cases vary size,
 * row order, buffer and layout, and a second table lists inputs that must end the process. Scaling
 * is run twice per case, into a separate buffer and in place, with the same expected values.
 */
#include "jpeg_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "jpeg_writer.h"

namespace {

// The known picture: flat 8 x 8 cells (whole blocks, so the coding keeps
// them flat), each cell a colour of its own.
struct Rgb {
    int r, g, b;
};
// The cell at column 1, row 2 is {65, 180, 170}. Red depends on the column alone and green on the
// row alone, so swapped, shifted or flipped rows and columns show up as wrong colours.
Rgb cellColour(int x, int y) {
    const int cx = x / 8, cy = y / 8;
    return {20 + 45 * cx, 20 + 80 * cy, 240 - 30 * cx - 40 * cy};
}
// All three channels weigh the same, so this is the sample stored for grey pictures, not a
// luminance formula: the first cell gives (20 + 20 + 240) / 3 = 93.
int greyOf(Rgb c) { return (c.r + c.g + c.b) / 3; }

// One encoding of the known picture, as sample bytes for libjpeg.
enum class Layout { Colour, Grey, InvertedCmyk, TwoComponents };

struct Encoded {
    std::vector<unsigned char> bytes;
};

// Samples are written row by row from the top with the components of a pixel side by side, the
// order libjpeg takes its input in.
Encoded encode(int width, int height, Layout layout) {
    const int components = layout == Layout::Colour         ? 3
                           : layout == Layout::Grey         ? 1
                           : layout == Layout::InvertedCmyk ? 4
                                                            : 2;
    std::vector<unsigned char> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = cellColour(x, y);
            switch (layout) {
                case Layout::Colour:
                    samples.insert(samples.end(), {(unsigned char)c.r, (unsigned char)c.g, (unsigned char)c.b});
                    break;
                case Layout::Grey: samples.push_back((unsigned char)greyOf(c)); break;
                // Inverted ink with no black: the decoded red, green, blue are c itself.
                case Layout::InvertedCmyk:
                    // The fourth sample is black ink: 255 means none when inverted, so it does not
                    // darken the other three.
                    samples.insert(samples.end(), {(unsigned char)c.r, (unsigned char)c.g, (unsigned char)c.b, 255});
                    break;
                case Layout::TwoComponents:
                    samples.insert(samples.end(), {(unsigned char)c.r, (unsigned char)c.g});
                    break;
            }
        }

    // JCS_UNKNOWN makes libjpeg store the two components without a colour conversion, which gives
    // the decoder a picture it has to refuse.
    const J_COLOR_SPACE input = layout == Layout::Colour         ? JCS_RGB
                                : layout == Layout::Grey         ? JCS_GRAYSCALE
                                : layout == Layout::InvertedCmyk ? JCS_CMYK
                                                                 : JCS_UNKNOWN;
    // Quality 100 keeps the coding loss small enough for kTolerance.
    const test_support::JpegSettings settings{.width = width,
                                              .height = height,
                                              .components = components,
                                              .input = input,
                                              .quality = 100,
                                              .fullSampling = true};
    return Encoded{test_support::encodeJpeg(settings, samples)};
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
// The stream reads the vector's own memory, so the vector must outlive the File and not be resized
// meanwhile. The tests declare the bytes first, so that the File is closed before they go.
File openBytes(std::vector<unsigned char>& bytes) {
    return File(fmemopen(bytes.data(), bytes.size(), "rb"), &std::fclose);
}

// Colour bytes come back within a few levels of what was encoded.
constexpr int kTolerance = 4;

// Every pixel of a decoded picture against the known one.
void expectKnownPicture(const tImageJPG& image, RowOrder order, bool grey) {
    // A failed ASSERT leaves only this helper, so one wrong pixel gives one message and the
    // calling test goes on.
    for (int k = 0; k < image.sizeY; ++k) { // picture row, from the top
        // In a bottom-up picture of 21 rows, picture row 0 lies in buffer row 20.
        const int bufferRow = order == RowOrder::BottomUp ? image.sizeY - 1 - k : k;
        for (int x = 0; x < image.sizeX; ++x) {
            Rgb want = cellColour(x, k);
            // Grey comes out as RGB with three equal channels, so the one stored value is expected
            // in each.
            if (grey) want = {greyOf(want), greyOf(want), greyOf(want)};
            const unsigned char* p = image.data + bufferRow * image.rowSpan + x * 3;
            ASSERT_NEAR(p[0], want.r, kTolerance) << "row " << k << " column " << x;
            ASSERT_NEAR(p[1], want.g, kTolerance) << "row " << k << " column " << x;
            ASSERT_NEAR(p[2], want.b, kTolerance) << "row " << k << " column " << x;
        }
    }
}

// Where the pixels should end up: Own passes no buffer, the exact and larger ones must be used,
// and the one too small must be passed over for a new allocation.
enum class Buffer { Own, CallersExact, CallersLarger, CallersTooSmall };

struct DecodeCase {
    const char* name;
    int width, height;
    RowOrder order;
    Buffer buffer;
    Layout layout;
};

// Odd sizes such as 37 x 21 end inside an 8 x 8 block and give a rowSpan that is not a multiple of
// four, so padding or a wrong row step would show.
const DecodeCase kDecodeCases[] = {
    {"square_bottom_up_own", 16, 16, RowOrder::BottomUp, Buffer::Own, Layout::Colour},
    {"square_top_down_own", 16, 16, RowOrder::TopDown, Buffer::Own, Layout::Colour},
    {"odd_bottom_up_own", 37, 21, RowOrder::BottomUp, Buffer::Own, Layout::Colour},
    {"odd_top_down_callers", 37, 21, RowOrder::TopDown, Buffer::CallersExact, Layout::Colour},
    {"odd_bottom_up_callers", 37, 21, RowOrder::BottomUp, Buffer::CallersExact, Layout::Colour},
    {"one_column_top_down_callers_larger", 1, 19, RowOrder::TopDown, Buffer::CallersLarger, Layout::Colour},
    {"wide_bottom_up_callers_larger", 45, 3, RowOrder::BottomUp, Buffer::CallersLarger, Layout::Colour},
    {"too_big_for_callers_top_down", 33, 17, RowOrder::TopDown, Buffer::CallersTooSmall, Layout::Colour},
    {"too_big_for_callers_bottom_up", 33, 17, RowOrder::BottomUp, Buffer::CallersTooSmall, Layout::Colour},
    {"grey_odd_bottom_up", 27, 13, RowOrder::BottomUp, Buffer::Own, Layout::Grey},
    {"grey_odd_top_down_callers", 27, 13, RowOrder::TopDown, Buffer::CallersExact, Layout::Grey},
    {"cmyk_odd_top_down", 29, 11, RowOrder::TopDown, Buffer::Own, Layout::InvertedCmyk},
    {"cmyk_odd_bottom_up_callers", 29, 11, RowOrder::BottomUp, Buffer::CallersExact, Layout::InvertedCmyk},
};

// GoogleTest finds this by overload and prints the case's name where it would otherwise dump the
// struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesTheKnownPictureInTheAskedRowOrder) {
    const DecodeCase& c = GetParam();
    Encoded e = encode(c.width, c.height, c.layout);
    File file = openBytes(e.bytes);

    const std::size_t pictureBytes = static_cast<std::size_t>(c.width) * 3 * c.height;
    // One byte short is the closest miss: 33 x 17 needs 1683 bytes and gets 1682.
    const std::size_t size = c.buffer == Buffer::CallersExact      ? pictureBytes
                             : c.buffer == Buffer::CallersLarger   ? pictureBytes + 100
                             : c.buffer == Buffer::CallersTooSmall ? pictureBytes - 1
                                                                   : 0;
    constexpr unsigned char kUntouched = 0xA5;
    // The fill value makes writes beyond the picture visible in the check at the end.
    std::vector<unsigned char> callers(size, kUntouched);

    tImageJPG image{};
    decodeJpegImage(file.get(), image, c.order, c.buffer == Buffer::Own ? nullptr : callers.data(), size);

    EXPECT_EQ(image.sizeX, c.width);
    EXPECT_EQ(image.sizeY, c.height);
    EXPECT_EQ(image.rowSpan, c.width * 3);
    const bool ownAllocation = c.buffer == Buffer::Own || c.buffer == Buffer::CallersTooSmall;
    // Comparing pointers is also how a caller learns whether it has an allocation to free.
    EXPECT_EQ(image.data == callers.data(), !ownAllocation);
    expectKnownPicture(image, c.order, c.layout == Layout::Grey);

    // Bytes of the caller's buffer that the picture does not use stay as they were.
    const std::size_t used = ownAllocation ? 0 : pictureBytes;
    // With the larger buffer this covers the 100 spare bytes; with the one too small, used is 0
    // and the whole buffer must be unchanged.
    EXPECT_TRUE(std::all_of(callers.begin() + used, callers.end(), [](unsigned char b) { return b == kUntouched; }));
    if (ownAllocation) delete[] image.data;
}

// The lambda names each test after its case, so names may hold only letters, digits and
// underscores and must differ.
INSTANTIATE_TEST_SUITE_P(Cases, Decode, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(Decode, LeavesTheFileOpenAfterThePicture) {
    Encoded e = encode(8, 8, Layout::Colour);
    // A byte after the end of the image, so the picture is not the last thing in the stream.
    e.bytes.push_back('!');
    File file = openBytes(e.bytes);
    tImageJPG image{};
    decodeJpegImage(file.get(), image, RowOrder::TopDown);
    delete[] image.data;
    // libjpeg reads the stream in blocks; the file is still usable.
    EXPECT_EQ(std::fseek(file.get(), 0, SEEK_SET), 0);
    // The first byte of the start-of-image marker, FF D8, shows that the rewind reached the start.
    EXPECT_EQ(std::fgetc(file.get()), 0xFF);
}

TEST(Decode, TruncatedPictureStillFillsEveryRow) {
    Encoded e = encode(24, 64, Layout::Colour);
    // Cut in the middle of the coded rows, after the headers.
    const unsigned char sos[] = {0xFF, 0xDA};
    // FF DA is the start-of-scan marker; the coded rows follow its segment.
    const auto scan = std::search(e.bytes.begin(), e.bytes.end(), std::begin(sos), std::end(sos));
    ASSERT_NE(scan, e.bytes.end());
    // Halfway between the marker and the end of the file: with the marker at 600 of 1000 bytes,
    // 800 are kept.
    e.bytes.resize((scan - e.bytes.begin() + e.bytes.size()) / 2);
    File file = openBytes(e.bytes);
    tImageJPG image{};
    // A file that ends early is a warning to libjpeg's standard error manager, so decoding returns
    // and the text has to be caught from standard error.
    testing::internal::CaptureStderr();
    decodeJpegImage(file.get(), image, RowOrder::BottomUp);
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("Premature end of JPEG file"), std::string::npos) << warning;
    ASSERT_EQ(image.sizeY, 64);
    // The top cell row was in the part that was kept (it is the buffer's last).
    const Rgb top = cellColour(0, 0);
    // Only red of the first pixel is compared; bottom up, picture row 0 is buffer row 64 - 1 = 63.
    EXPECT_NEAR(image.data[63 * image.rowSpan], top.r, kTolerance);
    delete[] image.data;
}

// message is a regular expression that has to match somewhere in what the process writes to
// standard error.
struct FailureCase {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* message;
};

std::vector<FailureCase> failureCases() {
    Encoded colour = encode(16, 16, Layout::Colour);
    // Keeps the first 20 bytes and closes them with the end-of-image marker FF D9, so no frame
    // header is met.
    std::vector<unsigned char> noFrame(colour.bytes.begin(), colour.bytes.begin() + 20);
    noFrame.insert(noFrame.end(), {0xFF, 0xD9});
    // The frame header claims 65500 x 65500 pixels.
    std::vector<unsigned char> huge = colour.bytes;
    // FF C0 opens a baseline frame header: marker, two bytes of length, one of precision, then
    // height at offset 5 and width at offset 7.
    const unsigned char sof[] = {0xFF, 0xC0};
    const auto frame = std::search(huge.begin(), huge.end(), std::begin(sof), std::end(sof)) - huge.begin();
    // Both fields are big-endian, so FF DC is 255 * 256 + 220 = 65500. The coded data stays that
    // of a 16 x 16 picture, far too little for the claim.
    for (int at : {5, 7}) huge[frame + at] = 0xFF, huge[frame + at + 1] = 0xDC;
    return {
        {"too_large", huge, "65500 x 65500 pixels is too large"},
        {"not_a_jpeg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}, "Not a JPEG file"},
        {"empty", {}, "Not a JPEG file|Empty input file"},
        {"no_picture", noFrame, "no image"},
        {"two_components", encode(16, 16, Layout::TwoComponents).bytes, "2 colour components cannot be shown as RGB"},
    };
}

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DecodeFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(DecodeFailure, EndsWithStatusOneAndAMessage) {
    // A copy, because openBytes takes a vector it may modify and GetParam gives a const reference.
    FailureCase c = GetParam();
    // The statement runs in a child process, so the exit does not end the test program. The empty
    // case reads /dev/null because fmemopen may refuse a size of 0.
    EXPECT_EXIT(
        {
            File file(c.bytes.empty() ? std::fopen("/dev/null", "rb") : openBytes(c.bytes).release(), &std::fclose);
            tImageJPG image{};
            decodeJpegImage(file.get(), image, RowOrder::TopDown);
        },
        testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeFailure, testing::ValuesIn(failureCases()),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// scaleJpegImage on small pictures whose results are worked out by hand.
struct ScaleCase {
    const char* name;
    int fromWidth, fromHeight;
    std::vector<unsigned char> from; // one byte a pixel, repeated as R, G+1, B+2
    int toWidth, toHeight;
    std::vector<unsigned char> want;
};

// Worked example for "halves_by_averaging": the left pixel covers 10, 20, 50, 60, so 140 / 4 = 35;
// the right covers 30, 42, 70, 80, so 55.5 rounds to 56. In "odd_to_even" the first pixel covers
// one column and the second two: (90 + 180) / 2 = 135.
const ScaleCase kScaleCases[] = {
    {"same_size_copies", 2, 2, {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
    {"halves_by_averaging", 4, 2, {10, 20, 30, 42, 50, 60, 70, 80}, 2, 1, {35, 56}},
    {"enlarges_by_nearest", 2, 2, {1, 2, 3, 4}, 4, 3, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4}},
    {"odd_to_even", 3, 1, {0, 90, 180}, 2, 1, {0, 135}},
    {"one_pixel_to_many", 1, 1, {7}, 3, 2, {7, 7, 7, 7, 7, 7}},
    {"many_to_one_pixel", 3, 2, {1, 2, 3, 4, 5, 6}, 1, 1, {4}},
};

// Adding 1 to every source value raises a rounded average by exactly 1, so one list of wanted
// values serves all three channels, and mixed-up channels are noticed.
std::vector<unsigned char> asRgb(const std::vector<unsigned char>& values) {
    std::vector<unsigned char> rgb;
    for (unsigned char v : values) rgb.insert(rgb.end(), {v, (unsigned char)(v + 1), (unsigned char)(v + 2)});
    return rgb;
}

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class Scale : public testing::TestWithParam<ScaleCase> {};

TEST_P(Scale, IntoAnotherBuffer) {
    const ScaleCase& c = GetParam();
    std::vector<unsigned char> from = asRgb(c.from);
    tImageJPG image{c.fromWidth * 3, c.fromWidth, c.fromHeight, from.data()};
    // One byte more than the picture needs; it must still be 0xEE after scaling, or a write went
    // past the end.
    std::vector<unsigned char> target(static_cast<size_t>(c.toWidth) * c.toHeight * 3 + 1, 0xEE);
    scaleJpegImage(image, target.data(), c.toWidth, c.toHeight);
    EXPECT_EQ(target.back(), 0xEE);
    target.pop_back();
    EXPECT_EQ(target, asRgb(c.want));
}

TEST_P(Scale, InPlace) {
    const ScaleCase& c = GetParam();
    std::vector<unsigned char> buffer = asRgb(c.from);
    // Large enough for both the source and the result, since one buffer holds first one and then
    // the other.
    buffer.resize(std::max(buffer.size(), static_cast<size_t>(c.toWidth) * c.toHeight * 3));
    tImageJPG image{c.fromWidth * 3, c.fromWidth, c.fromHeight, buffer.data()};
    scaleJpegImage(image, buffer.data(), c.toWidth, c.toHeight);
    // Shrinking leaves old source bytes behind the result; they are cut off before the comparison.
    buffer.resize(static_cast<size_t>(c.toWidth) * c.toHeight * 3);
    EXPECT_EQ(buffer, asRgb(c.want));
}

INSTANTIATE_TEST_SUITE_P(Cases, Scale, testing::ValuesIn(kScaleCases),
                         [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

} // namespace
