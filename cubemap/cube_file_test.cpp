/*
 * Round-trip, layout and refusal tests for the cube-map reader and writers. Small helpers build
 * level 0 of a cube with known texels, addMipLevels completes the chain, and written sends it
 * through a temporary file and hands back the raw bytes. Those bytes go either to readCubeBytes,
 * whose result is compared with the cube, or to checks of fixed offsets in the header. Files the
 * writers would not produce are built word by word or patched from good ones, and refusal turns
 * the reader's picture::Error into text to match.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <unistd.h>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include "cubemap/cube_faces.h"
#include "cubemap/cube_file.h"
#include "cubemap/tone.h"
#include "pictures/half_float.h"
#include "pictures/shared_exponent.h"

namespace cubemap {
namespace {

using picture::FloatImage;
using picture::Picture;
using Bytes = std::vector<unsigned char>;

// Faces whose every byte says where it is.
CubeLevels eightBitCube(int width, int height, int faces) {
    // Only level 0 is filled, so callers that want the smaller levels must call addMipLevels
    // themselves. The casts to uint8_t wrap modulo 256, which does no harm because the tests
    // compare equality only: x = 15 on face 5 gives 305, stored as 49.
    CubeLevels cube;
    auto& level = cube.eightBit.emplace_back();
    for (int f = 0; f < faces; ++f) {
        Picture& p = level.emplace_back(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                p.set(x, y, uint8_t(x * 7 + f * 40), uint8_t(y * 5 + 3), uint8_t((x ^ y) + f));
    }
    return cube;
}

// Same shape as eightBitCube but with light values. Dividing by 37 gives fractions that the 16-bit
// and shared-exponent formats mostly cannot hold exactly, so their rounding is really exercised.
// Pixel (0, 0), channel 0 of face 0 is 1 * 2 / 37, about 0.054, and the largest value of a 4 x 4
// face 5 is 4 * 5 * 3 * 6 / 37, about 9.73.
CubeLevels floatCube(int width, int height, int faces) {
    CubeLevels cube;
    auto& level = cube.linear.emplace_back();
    for (int f = 0; f < faces; ++f) {
        FloatImage& p = level.emplace_back(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) p.at(x, y)[c] = float((x + 1) * (y + 2) * (c + 1) * (f + 1)) / 37.0f;
    }
    return cube;
}

// Runs one of the two writers on a temporary file and returns everything it wrote. The unique_ptr
// closes the file, which also deletes it, even when the writer throws, and the exception then
// reaches the caller; whyNot further down relies on that.
Bytes written(const CubeLevels& cube, const CubeFileOptions& options, bool dds) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    if (dds)
        writeDds(file.get(), cube, options);
    else
        writeKtx2(file.get(), cube, options);
    // A stream that was written must be repositioned or flushed before it is read, and this does
    // so as well as going back to the first byte.
    std::rewind(file.get());
    Bytes bytes;
    // c is an int so that EOF stays distinct from a byte of 0xFF.
    for (int c; (c = std::fgetc(file.get())) != EOF;) bytes.push_back(uint8_t(c));
    return bytes;
}

// Little-endian read with no bounds check: at + 4 must not exceed b.size(). Only the top byte is
// cast before shifting, because a byte of 0x80 or more shifted by 24 would not fit in an int.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
// Overwrites four bytes in place, lowest first, and leaves the size alone, so the bytes must
// already be there. append32 is the one that grows the file.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// The low word goes first, which makes the eight bytes one little-endian 64-bit number, as the
// KTX2 level index stores them.
void put64(Bytes& b, std::size_t at, std::uint64_t v) {
    put32(b, at, uint32_t(v)), put32(b, at + 4, uint32_t(v >> 32));
}
void append32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// What the reader says about bytes, or "" when it reads them.
std::string refusal(const Bytes& bytes) {
    // Only picture::Error counts as a refusal. Another kind of exception passes through and fails
    // the test, so the reader has to report bad input by that one type. The name given here is the
    // prefix OddFilesAreRefusedWithAReason looks for in each message.
    try {
        readCubeBytes(bytes, "odd.file");
        return "";
    } catch (const picture::Error& e) {
        return e.what();
    }
}

TEST(CubeFile, EightBitCubesComeBackByteForByte) {
    for (bool dds : {false, true})
        for (int zstd : {0, 3}) {
            // Zstd packing is tried with KTX2 only, so this pair is skipped.
            if (dds && zstd) continue;
            for (int faces : {6, 1}) {
                // Six faces must be square, but a single picture need not be, so that case takes
                // height 5 to bring an odd side into the halving. Both shapes give four levels: 8,
                // 4, 2, 1 wide, and for the single picture 5, 2, 1, 1 high.
                CubeLevels cube = eightBitCube(8, faces == 6 ? 8 : 5, faces);
                addMipLevels(cube);
                ASSERT_EQ(cube.levels(), 4);
                CubeFileOptions options;
                options.zstdLevel = zstd;
                const CubeLevels back = readCubeBytes(written(cube, options, dds), "test");
                ASSERT_EQ(back.levels(), cube.levels());
                ASSERT_EQ(back.faces(), faces);
                ASSERT_FALSE(back.highDynamicRange());
                for (int l = 0; l < cube.levels(); ++l)
                    for (int f = 0; f < faces; ++f) {
                        // The sizes are compared as well as the bytes, since equal rgb arrays
                        // alone would not tell a 4 x 2 level from a 2 x 4 one.
                        EXPECT_EQ(back.eightBit[l][f].width, cube.eightBit[l][f].width);
                        EXPECT_EQ(back.eightBit[l][f].height, cube.eightBit[l][f].height);
                        EXPECT_EQ(back.eightBit[l][f].rgb, cube.eightBit[l][f].rgb) << dds << zstd << l << f;
                    }
            }
        }
}

// Each float format: what comes back is what its encoding of the light
// gives, level by level and face by face.
TEST(CubeFile, FloatCubesComeBackAsTheirFormatRoundsThem) {
    const float nan = std::nanf("");
    struct Case {
        TexelFormat format;
        bool dds;
        int zstd;
    } cases[] = {{TexelFormat::Rgba16Float, false, 0}, {TexelFormat::Rgba16Float, true, 0},
                 {TexelFormat::Rgba16Float, false, 5}, {TexelFormat::Rgb9e5Float, false, 0},
                 {TexelFormat::Rgb9e5Float, false, 1}, {TexelFormat::Rg16Float, false, 0}};
    for (const Case& c : cases)
        for (int faces : {6, 1}) {
            // The two-channel format is tried with a single picture only.
            if (c.format == TexelFormat::Rg16Float && faces == 6) continue;
            CubeLevels cube = floatCube(4, 4, faces);
            // Three values that need special handling: one above the largest finite half (65504),
            // a negative one and a NaN. They go in before addMipLevels, so whatever they do to the
            // smaller levels is in cube too, and the expected values below are worked out from
            // cube level by level.
            cube.linear[0][0].at(0, 0)[0] = 1e6f, cube.linear[0][0].at(1, 0)[1] = -3,
                                    cube.linear[0][0].at(2, 0)[2] = nan;
            addMipLevels(cube);
            CubeFileOptions options;
            options.format = c.format, options.zstdLevel = c.zstd;
            const CubeLevels back = readCubeBytes(written(cube, options, c.dds), "test");
            ASSERT_TRUE(back.highDynamicRange());
            ASSERT_EQ(back.levels(), 3);
            // p counts pixels, and rgb holds three floats for each, so pixel p starts at 3 * p.
            // The expected value is the source pixel passed through the same conversions the
            // format uses: shared exponent for Rgb9e5Float, plain halves for Rg16Float with blue
            // read back as 0, and radianceHalf for Rgba16Float.
            for (int l = 0; l < 3; ++l)
                for (int f = 0; f < faces; ++f)
                    for (std::size_t p = 0; p < cube.linear[l][f].rgb.size() / 3; ++p) {
                        const float* in = &cube.linear[l][f].rgb[3 * p];
                        float want[3];
                        if (c.format == TexelFormat::Rgb9e5Float)
                            picture::rgbFromSharedExponent(picture::sharedExponentFromRgb(in[0], in[1], in[2]), want);
                        else
                            for (int k = 0; k < 3; ++k)
                                want[k] = c.format == TexelFormat::Rg16Float
                                              ? (k < 2 ? picture::floatFromHalf(picture::halfFromFloat(in[k])) : 0.0f)
                                              : picture::floatFromHalf(picture::radianceHalf(in[k]));
                        for (int k = 0; k < 3; ++k) {
                            const float got = back.linear[l][f].rgb[3 * p + k];
                            // A NaN never equals anything, itself included, so EXPECT_EQ would
                            // fail even where NaN is the right answer.
                            if (std::isnan(want[k]))
                                EXPECT_TRUE(std::isnan(got));
                            else
                                EXPECT_EQ(got, want[k]) << int(c.format) << " level " << l << " face " << f;
                        }
                    }
            // Fixed numbers that do not depend on calling radianceHalf again: 1e6 is held at
            // 65504, and -3 and NaN both become 0. Without them a change in radianceHalf would
            // alter the expected and the read values together and go unnoticed.
            if (c.format == TexelFormat::Rgba16Float) {
                EXPECT_EQ(back.linear[0][0].at(0, 0)[0], 65504.0f);
                EXPECT_EQ(back.linear[0][0].at(1, 0)[1], 0.0f);
                EXPECT_EQ(back.linear[0][0].at(2, 0)[2], 0.0f);
            }
        }
}

TEST(CubeFileMips, AConstantFaceStaysConstantAtEveryLevel) {
    // 16 halves evenly down to 1 and gives five levels. 6 goes 6, 3, 1 and 5 goes 5, 2, 1, so both
    // give three and take the halving through odd sides, where weights that do not add up to one
    // would show as a drift from the constant.
    for (int width : {16, 6, 5}) {
        CubeLevels eight, linear;
        // Makes level 0 as an empty list of faces, which the loop then fills.
        eight.eightBit.resize(1), linear.linear.resize(1);
        for (int f = 0; f < 6; ++f) {
            Picture& p = eight.eightBit[0].emplace_back(width, width);
            for (std::size_t i = 0; i < p.rgb.size(); i += 3) p.rgb[i] = 17, p.rgb[i + 1] = 128, p.rgb[i + 2] = 254;
            FloatImage& q = linear.linear[0].emplace_back(width, width);
            for (std::size_t i = 0; i < q.rgb.size(); i += 3) q.rgb[i] = 0.25f, q.rgb[i + 1] = 3.5f, q.rgb[i + 2] = 100;
        }
        addMipLevels(eight), addMipLevels(linear);
        const int levels = width == 16 ? 5 : 3;
        ASSERT_EQ(eight.levels(), levels);
        ASSERT_EQ(linear.levels(), levels);
        for (int l = 0; l < levels; ++l)
            for (int f = 0; f < 6; ++f) {
                const Picture& p = eight.eightBit[l][f];
                // Each side is shifted right by the level and held at 1: for width 5 that gives 5,
                // 2, 1.
                ASSERT_EQ(p.width, std::max(1, width >> l));
                ASSERT_EQ(p.height, std::max(1, width >> l));
                for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
                    ASSERT_EQ(p.rgb[i], 17);
                    ASSERT_EQ(p.rgb[i + 1], 128);
                    ASSERT_EQ(p.rgb[i + 2], 254);
                }
                const FloatImage& q = linear.linear[l][f];
                for (std::size_t i = 0; i < q.rgb.size(); i += 3) {
                    // Light gets a tolerance because averaging in float may be off in the last
                    // bits, and the tolerance grows with the value. The 8-bit texels above must
                    // match exactly, since rounding to a byte absorbs such errors.
                    ASSERT_NEAR(q.rgb[i], 0.25f, 1e-6);
                    ASSERT_NEAR(q.rgb[i + 1], 3.5f, 1e-5);
                    ASSERT_NEAR(q.rgb[i + 2], 100.0f, 1e-4);
                }
            }
    }
}

// Black and white average to half the light, which sRGB codes as 188.
TEST(CubeFileMips, ACheckerAveragesInLinearLight) {
    // In a checker each 2 x 2 block holds two white and two black pixels, so level 1 is already an
    // even 188 and the later levels must keep it. Averaging the coded bytes instead would give
    // about 128. The 8 x 4 size goes 4 x 2, 2 x 1, 1 x 1, so the last step halves the width while
    // the height stays 1.
    CubeLevels cube;
    Picture& p = cube.eightBit.emplace_back().emplace_back(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t v = (x + y) % 2 ? 255 : 0;
            p.set(x, y, v, v, v);
        }
    addMipLevels(cube);
    ASSERT_EQ(cube.levels(), 4);
    EXPECT_EQ(cube.eightBit[1][0].width, 4);
    EXPECT_EQ(cube.eightBit[1][0].height, 2);
    EXPECT_EQ(cube.eightBit[3][0].height, 1);
    for (int l = 1; l < 4; ++l)
        for (uint8_t v : cube.eightBit[l][0].rgb) ASSERT_EQ(v, 188) << l;
    // A face of sRGB 188 and 0 halves: the light of 188 is 0.5, then 0.25.
    CubeLevels half;
    // Only the top row is set; the expected value counts on the bottom row being black. The mean
    // is (0.5 + 0.5 + 0 + 0) / 4 = 0.25, while averaging the bytes would give 94.
    Picture& q = half.eightBit.emplace_back().emplace_back(2, 2);
    q.set(0, 0, 188, 188, 188), q.set(1, 0, 188, 188, 188);
    addMipLevels(half);
    EXPECT_EQ(half.eightBit[1][0].rgb[0], 137); // sRGB of 0.25 is 0.5371, x 255 = 136.97
}

// Each 8-bit value of a smaller level is the mean of the four above in
// linear light (each value decoded to a float), coded as the sRGB value
// whose range holds it: random faces against those sums done here in double.
TEST(CubeFileMips, EightBitMeansRoundAsTheirLight) {
    float light[256];
    double begins[256]; // the light at which each value's range begins
    // A value v covers the codes from v - 0.5 to v + 0.5, so its range begins at the light of v -
    // 0.5. Value 0 begins at -1, below any light, so that a mean of exactly 0 still finds a range.
    for (int v = 0; v < 256; ++v)
        light[v] = float(srgbDecode(v / 255.0)), begins[v] = v == 0 ? -1 : srgbDecode((v - 0.5) / 255.0);
    // upper_bound finds the first range that begins above the mean, and the one before it holds
    // the mean; a mean exactly on an edge goes to the upper value. For 0.5 the sRGB code is
    // 187.52, past the 187.5 where 188 begins, so the search stops at 189 and the result is 188.
    const auto coded = [&](double mean) { return int(std::upper_bound(begins, begins + 256, mean) - begins) - 1; };
    CubeLevels cube;
    std::uint32_t seed = 12345;
    // A linear congruential generator that wraps at 32 bits. The top byte is used because the low
    // bits of such a generator repeat after short periods. The fixed seed makes each run see the
    // same faces, so a failure can be repeated.
    const auto random = [&] { return seed = seed * 1664525u + 1013904223u, std::uint8_t(seed >> 24); };
    cube.eightBit.emplace_back();
    for (int f = 0; f < 6; ++f) {
        Picture& p = cube.eightBit[0].emplace_back(64, 64);
        // Runs of near values, so that many means fall close to a range's edge.
        for (std::size_t i = 0; i < p.rgb.size(); ++i)
            p.rgb[i] = std::uint8_t(i % 7 < 4 ? 120 + random() % 3 : random());
    }
    addMipLevels(cube);
    for (int f = 0; f < 6; ++f)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                for (int c = 0; c < 3; ++c) {
                    const Picture& a = cube.eightBit[0][f];
                    // The cast of the first term makes the additions run in double. Four floats
                    // between about 0.0003 and 1, or zero, add up there without rounding, so the
                    // reference mean is exact for the decoded float values.
                    const double mean =
                        0.25 * (double(light[a.at(2 * x, 2 * y)[c]]) + light[a.at(2 * x + 1, 2 * y)[c]] +
                                light[a.at(2 * x, 2 * y + 1)[c]] + light[a.at(2 * x + 1, 2 * y + 1)[c]]);
                    ASSERT_EQ(cube.eightBit[1][f].at(x, y)[c], coded(mean)) << f << " " << x << " " << y << " " << c;
                }
}

// The level index of KTX2: levels stored smallest first, each where the
// alignment rule puts it, lengths that add up; the DDS texels right after
// its headers.
TEST(CubeFile, LevelsLieWhereTheFormatsPutThem) {
    // Without packing, a level's offset must be a multiple of both the texel size and 4: 4 for
    // four-byte texels, 8 for eight-byte ones. Packed levels may start at any byte, hence
    // alignment 1 in the last case although its texels take 8 bytes.
    struct Case {
        TexelFormat format;
        int zstd;
        std::uint64_t alignment, texel;
    } cases[] = {{TexelFormat::Rgba8Srgb, 0, 4, 4},
                 {TexelFormat::Rgba16Float, 0, 8, 8},
                 {TexelFormat::Rgb9e5Float, 0, 4, 4},
                 {TexelFormat::Rgba16Float, 4, 1, 8}};
    for (const Case& c : cases) {
        CubeLevels cube = c.format == TexelFormat::Rgba8Srgb ? eightBitCube(8, 8, 6) : floatCube(8, 8, 6);
        addMipLevels(cube);
        CubeFileOptions options;
        options.format = c.format, options.zstdLevel = c.zstd;
        const Bytes file = written(cube, options, false);
        // The fixed KTX2 header is 80 bytes long. The level count is at 40, the offset and length
        // of the key/value data at 56 and 60, and the level index starts at 80 with 24 bytes per
        // level: offset, stored length, unpacked length.
        auto le64 = [&](std::size_t at) { return le32(file, at) | std::uint64_t(le32(file, at + 4)) << 32; };
        ASSERT_EQ(le32(file, 40), 4u);
        const std::uint64_t kvdEnd = le32(file, 56) + le32(file, 60);
        // Walking from level 0 to the smallest, each level must end at or before the start of the
        // one handled just before it. This starting value only lets level 0 pass; the check for l
        // == 0 then fixes its end to the end of the file.
        std::uint64_t previous = file.size() + 1;
        for (int l = 0; l < 4; ++l) {
            const std::uint64_t offset = le64(80 + 24 * l), length = le64(88 + 24 * l), raw = le64(96 + 24 * l);
            const std::uint64_t side = 8 >> l;
            // Six faces of side * side texels: level 0 with four-byte texels is 6 * 8 * 8 * 4 =
            // 1536 bytes. This is the unpacked length, so it holds with and without zstd, whereas
            // the stored length equals it only when nothing is packed.
            EXPECT_EQ(raw, 6 * side * side * c.texel);
            if (!c.zstd) {
                EXPECT_EQ(length, raw);
            }
            EXPECT_EQ(offset % c.alignment, 0u) << l;
            EXPECT_GE(offset, kvdEnd);
            EXPECT_LE(offset + length, previous) << "level " << l << " lies after the one above it";
            previous = offset;
            if (l == 0) {
                EXPECT_EQ(offset + length, file.size()); // the largest last
            }
        }
    }
    // Magic number, header and one level: 4 + 124 + 1536 = 1664 bytes. There is no room in that
    // for a DX10 header, so 8-bit texels are described by the plain DDS header.
    const Bytes dds = written(eightBitCube(8, 8, 6), {}, true);
    EXPECT_EQ(dds.size(), 4 + 124 + 6 * 8 * 8 * 4u);
}

TEST(CubeFileMips, FacesOfDifferentSizesAreRefused) {
    CubeLevels cube = eightBitCube(8, 8, 6);
    cube.eightBit[0][4] = Picture(4, 4);
    EXPECT_THROW(addMipLevels(cube), picture::Error);
    CubeLevels light = floatCube(8, 8, 6);
    // The width still matches here and only the height differs, so a check of widths alone would
    // let this one through.
    light.linear[0][5] = FloatImage(8, 2);
    EXPECT_THROW(addMipLevels(light), picture::Error);
}

// Where writeKtx2WithMipLevels writes: a file from its start, a file with
// bytes before the cube's, the same opened to append (every write at the
// end, wherever it seeks), and a pipe, which cannot seek.
enum class Output { File, AfterPrefix, Appending, Pipe };

// Runs writeKtx2WithMipLevels on the chosen kind of output and returns just the cube's bytes. The
// cube is taken by non-const reference because the call fills in its levels, which the test
// inspects afterwards.
Bytes writtenWithLevels(CubeLevels& cube, const CubeFileOptions& options, Output output) {
    const Bytes prefix = {'a', 'b', 'c', 'd', 'e'};
    Bytes bytes;
    // Nobody reads until the writer is done, so a cube larger than the pipe's buffer would block
    // forever in the write. Callers must keep to cubes marked small in the table of the test
    // below.
    if (output == Output::Pipe) { // small cubes: the pipe holds all of it
        int ends[2];
        if (::pipe(ends) != 0) throw std::runtime_error("no pipe");
        // Despite its name, in is the end that is written to; the bytes are read from ends[0].
        std::FILE* in = ::fdopen(ends[1], "wb");
        try {
            writeKtx2WithMipLevels(in, cube, options);
        } catch (...) {
            // Both ends are closed before the exception goes on, so a failing case does not leak
            // descriptors into the ones after it.
            std::fclose(in), ::close(ends[0]);
            throw;
        }
        // This must come before the read loop: it flushes what is still buffered and closes the
        // last write end. With that end open, read would wait for more instead of returning 0 once
        // the pipe is empty.
        std::fclose(in);
        unsigned char buffer[4096];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        ::close(ends[0]);
        return bytes;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    if (output != Output::File) std::fwrite(prefix.data(), 1, prefix.size(), file.get());
    if (output == Output::Appending) {
        // The prefix may still sit in this stream's buffer. It has to reach the file now, since
        // the stream opened next has a buffer of its own and would otherwise write ahead of it.
        std::fflush(file.get());
        // dup runs before reset closes the old stream, so a descriptor stays open throughout and
        // the temporary file, which already has no name or loses it on closing, keeps its
        // contents.
        file.reset(::fdopen(::dup(::fileno(file.get())), "ab+"));
        // O_APPEND on the descriptor makes the system put each write at the current end of the
        // file, wherever the stream has seeked. A writer that goes back to fill in its level index
        // would append those bytes instead of replacing any, so this case shows that it does not
        // depend on seeking.
        const int flags = ::fcntl(::fileno(file.get()), F_GETFL);
        ::fcntl(::fileno(file.get()), F_SETFL, flags | O_APPEND);
    }
    writeKtx2WithMipLevels(file.get(), cube, options);
    // The position is taken before the seek to the end, so that it shows where the writer itself
    // left the stream.
    const long left = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_END);
    EXPECT_EQ(left, std::ftell(file.get())) << "the stream is left at the end of the file";
    std::rewind(file.get());
    for (int c; (c = std::fgetc(file.get())) != EOF;) bytes.push_back(uint8_t(c));
    if (output != Output::File) {
        EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), bytes.begin())) << "the bytes before are kept";
        // With the prefix removed, the result can be compared directly with what written returns,
        // which has none.
        bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(prefix.size()));
    }
    return bytes;
}

// The levels made while level 0 is written give the bytes of addMipLevels
// and writeKtx2, wherever the file goes, and the cube ends with every level.
TEST(CubeFileMips, LevelsMadeWhileWritingGiveTheSameBytes) {
    // The sizes run from 1 x 1, where there is no smaller level to make, through odd and uneven
    // sides to cubes whose level 0 alone is several hundred thousand bytes: 128 * 128 * 6 * 4 =
    // 393216. Those large ones are kept away from the pipe.
    struct Case {
        bool eightBit;
        int width, height, faces;
        TexelFormat format;
        int zstd;
        bool small; // fits in a pipe
    } cases[] = {
        {true, 16, 16, 6, TexelFormat::Rgba8Srgb, 0, true},     {true, 16, 16, 6, TexelFormat::Rgba8Srgb, 3, true},
        {true, 8, 5, 1, TexelFormat::Rgba8Srgb, 0, true},       {true, 1, 1, 6, TexelFormat::Rgba8Srgb, 0, true},
        {false, 6, 6, 6, TexelFormat::Rgba16Float, 0, true},    {false, 12, 12, 6, TexelFormat::Rgb9e5Float, 2, true},
        {false, 7, 3, 1, TexelFormat::Rg16Float, 0, true},      {true, 128, 128, 6, TexelFormat::Rgba8Srgb, 0, false},
        {false, 96, 96, 6, TexelFormat::Rgba16Float, 1, false},
    };
    for (const Case& c : cases)
        for (Output output : {Output::File, Output::AfterPrefix, Output::Appending, Output::Pipe}) {
            if (output == Output::Pipe && !c.small) continue;
            SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " x" << c.faces << " format "
                                              << int(c.format) << " zstd " << c.zstd << " output " << int(output));
            CubeFileOptions options;
            options.format = c.format, options.zstdLevel = c.zstd;
            options.keyValues = {{"odd", "a value of some length"}}; // so that levels need padding before them
            CubeLevels expected =
                c.eightBit ? eightBitCube(c.width, c.height, c.faces) : floatCube(c.width, c.height, c.faces);
            // Copied while expected still has only level 0, so that each cube gets its levels on
            // its own: expected from addMipLevels, cube in the end from the writer.
            CubeLevels cube = expected;
            addMipLevels(expected);
            const Bytes bytes = written(expected, options, false);
            // The writer starts from a full chain here, which shows that it replaces the levels
            // after the first. If it added to them, the count and the bytes would both differ.
            addMipLevels(cube); // levels there already are made again
            // Every byte must match, so offsets, padding, packed lengths and key/value data are
            // covered along with the texels.
            ASSERT_EQ(writtenWithLevels(cube, options, output), bytes);
            ASSERT_EQ(cube.levels(), expected.levels());
            for (int l = 0; l < cube.levels(); ++l)
                for (int f = 0; f < c.faces; ++f)
                    if (c.eightBit)
                        ASSERT_EQ(cube.eightBit[l][f].rgb, expected.eightBit[l][f].rgb) << l << " " << f;
                    else
                        ASSERT_EQ(cube.linear[l][f].rgb, expected.linear[l][f].rgb) << l << " " << f;
        }
    // Faces it cannot halve are refused before anything is written.
    CubeLevels uneven = eightBitCube(8, 8, 6);
    uneven.eightBit[0][2] = Picture(4, 4);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    EXPECT_THAT([&] { writeKtx2WithMipLevels(file.get(), uneven, {}); },
                ::testing::ThrowsMessage<picture::Error>(::testing::HasSubstr("cannot make mip levels")));
    // A position of 0 shows that the size check comes before the first byte, so a refused cube
    // leaves no half-written file.
    EXPECT_EQ(std::ftell(file.get()), 0);
}

TEST(CubeFile, KeyValuesAreWrittenSortedWithTheWriter) {
    CubeFileOptions options;
    // Given out of order on purpose. The file must hold them by byte value, where capitals come
    // before small letters: KTXorientation, KTXwriter, alpha, zeta. The empty value checks that a
    // key without text survives.
    options.keyValues = {{"zeta", "last"}, {"KTXorientation", "rd"}, {"alpha", ""}};
    const Bytes bytes = written(eightBitCube(2, 2, 6), options, false);
    // mkstemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char path[] = "/tmp/cube_file_testXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    const auto entries = ktx2KeyValues(path);
    EXPECT_TRUE(isCubeFile(path));
    // read from the file itself, as the viewer and the converter do
    const CubeLevels back = readCubeFile(path);
    ASSERT_EQ(back.levels(), 1);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(back.eightBit[0][f].rgb, eightBitCube(2, 2, 6).eightBit[0][f].rgb);
    // The file is removed before the entries are checked, as they are already in memory. The
    // missing path then serves for the next two checks: isCubeFile answers false, while
    // readCubeFile throws.
    unlink(path);
    EXPECT_FALSE(isCubeFile(path));
    EXPECT_THROW(readCubeFile(path), picture::Error);
    // Three entries were given and the fourth is the KTXwriter entry that the writer adds by
    // itself.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("KTXorientation"), std::string("rd")));
    EXPECT_EQ(entries[1].first, "KTXwriter");
    EXPECT_THAT(entries[1].second, ::testing::StartsWith("zenivo collection "));
    EXPECT_EQ(entries[2], std::make_pair(std::string("alpha"), std::string("")));
    EXPECT_EQ(entries[3], std::make_pair(std::string("zeta"), std::string("last")));

    // A KTXwriter entry given by the caller takes the place of the default one, so the default
    // text must not appear anywhere in the file.
    options.keyValues = {{"KTXwriter", "skyboxconvert 1.1.0"}};
    const Bytes own = written(eightBitCube(2, 2, 6), options, false);
    const std::string text(own.begin(), own.end());
    // The length is passed because the string contains NUL bytes, and a plain literal would end at
    // the first. It is 9 letters and a NUL, then 19 characters and a NUL: 30.
    EXPECT_NE(text.find(std::string("KTXwriter\0skyboxconvert 1.1.0\0", 30)), std::string::npos);
    EXPECT_EQ(text.find("zenivo collection"), std::string::npos);
}

// The cube-map lookup of GL, Vulkan and Direct3D: the major axis picks the
// face, then (sc / |ma| + 1) / 2 gives s and t, t = 0 the first row.
struct Lookup {
    CubeFace face;
    double s, t;
};
// Written out here independently, so that the face directions are tested against the rule and not
// against themselves. d need not have length 1, since dividing by ma removes the scale, but it
// must not be zero. For (1, 0.5, -0.25) x is largest, so the face is PosX with sc = 0.25 and tc =
// -0.5, giving s = 0.625 and t = 0.25. Ties go to x, then to y.
Lookup cubeMapLookup(Vec3 d) {
    const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    CubeFace face;
    double sc, tc, ma;
    if (ax >= ay && ax >= az)
        face = d.x > 0 ? PosX : NegX, ma = ax, sc = d.x > 0 ? -d.z : d.z, tc = -d.y;
    else if (ay >= az)
        face = d.y > 0 ? PosY : NegY, ma = ay, sc = d.x, tc = d.y > 0 ? d.z : -d.z;
    else
        face = d.z > 0 ? PosZ : NegZ, ma = az, sc = d.z > 0 ? d.x : -d.x, tc = -d.y;
    return {face, (sc / ma + 1) / 2, (tc / ma + 1) / 2};
}

TEST(CubeFileFaces, CrossFacesAreTheFilesFacesAsTheyLie) {
    const int size = 16;
    for (int f = 0; f < 6; ++f)
        for (int row = 0; row < size; ++row)
            for (int column = 0; column < size; ++column) {
                // Pixel centres mapped to -1..1: for size 16, column 0 gives -0.9375 and column 15
                // gives 0.9375. Centres lie half a pixel from the edges, so small rounding errors
                // in the lookup cannot push the floor below to a neighbouring pixel or face.
                const double a = 2 * (column + 0.5) / size - 1, b = 2 * (row + 0.5) / size - 1;
                const Lookup hit = cubeMapLookup(crossFaceDirection(CubeFace(f), a, b));
                ASSERT_EQ(hit.face, f);
                ASSERT_EQ(int(std::floor(hit.s * size)), column) << f << " " << row << " " << column;
                ASSERT_EQ(int(std::floor(hit.t * size)), row) << f << " " << row << " " << column;
            }
}

// The viewer's pictures go into the file as they are: which face each is.
TEST(CubeFileFaces, ViewerFacesGoToTheFilesFacesUnturned) {
    // Indexed by the viewer's face number, in the order of LongSuffixes. Beyond the right face,
    // the test asks that row and column come back unchanged, which rules out a turned or mirrored
    // picture.
    const CubeFace fileFace[6] = {NegZ, PosZ, NegY, PosY, NegX, PosX}; // _Back _Front _Base _Top _Left _Right
    const int size = 8;
    for (int v = 0; v < 6; ++v)
        for (int row = 0; row < size; ++row)
            for (int column = 0; column < size; ++column) {
                const Lookup hit = cubeMapLookup(viewerPixelDirection(v, size, column, row));
                ASSERT_EQ(hit.face, fileFace[v]) << LongSuffixes[v];
                ASSERT_EQ(int(std::floor(hit.s * size)), column) << LongSuffixes[v];
                ASSERT_EQ(int(std::floor(hit.t * size)), row) << LongSuffixes[v];
            }
}

// A KTX2 file as another tool may write it: one face, 1 x 1 level(s) given
// as raw texels, optionally zstd-packed.
Bytes otherKtx2(std::uint32_t vkFormat, std::uint32_t faces, std::uint32_t width, const std::vector<Bytes>& levels,
                bool zstd) {
    Bytes file = {0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB, '\r', '\n', 0x1A, '\n'};
    // Nine words after the 12-byte identifier, in header order: format, type size, width, height,
    // depth 0, layer count 0, faces, level count, and the packing scheme, where 2 means zstd. They
    // end at byte 48, and the eight zero words that follow bring the header to 80.
    for (std::uint32_t v : {vkFormat, 1u, width, width, 0u, 0u, faces, std::uint32_t(levels.size()), zstd ? 2u : 0u})
        append32(file, v);
    for (int i = 0; i < 4; ++i) append32(file, 0); // no descriptor, no key/value data
    for (int i = 0; i < 4; ++i) append32(file, 0); // no global data
    const std::size_t index = file.size();
    // Room for the index is made first and filled in as each level's place becomes known. With one
    // level the data start at 80 + 24 = 104, a number the damaged zstd files below rely on.
    file.resize(file.size() + 24 * levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l) {
        Bytes data = levels[l];
        if (zstd) {
            Bytes packed(ZSTD_compressBound(data.size()));
            // The buffer has the worst-case size, and ZSTD_compress returns how much of it was
            // used.
            packed.resize(ZSTD_compress(packed.data(), packed.size(), data.data(), data.size(), 3));
            data = packed;
        }
        // file.size() is this level's offset only until its data are appended, so the index entry
        // must be written first. The third field, set next, is the length before packing and so
        // comes from levels[l], not from data.
        put64(file, index + 24 * l, file.size()), put64(file, index + 24 * l + 8, data.size());
        put64(file, index + 24 * l + 16, levels[l].size());
        file.insert(file.end(), data.begin(), data.end());
    }
    return file;
}

Bytes floatBytes(std::initializer_list<float> values) {
    // The floats are copied in the machine's own byte order, which agrees with the little-endian
    // files only on a little-endian machine.
    Bytes out(values.size() * 4);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

// A DDS file of one 1 x 1 picture: the pixel format's 32 bytes as words,
// then an optional DX10 header, then the texels.
Bytes otherDds(std::vector<std::uint32_t> pixelFormat, std::vector<std::uint32_t> dx10, const Bytes& texels) {
    Bytes file;
    append32(file, 0x20534444);
    for (std::uint32_t v : {124u, 0x100fu, 1u, 1u, 4u, 0u, 1u}) append32(file, v);
    for (int i = 0; i < 11; ++i) append32(file, 0);
    pixelFormat.insert(pixelFormat.begin(), 32);
    for (std::uint32_t v : pixelFormat) append32(file, v);
    for (std::uint32_t v : {0x1000u, 0u, 0u, 0u, 0u}) append32(file, v);
    for (std::uint32_t v : dx10) append32(file, v);
    file.insert(file.end(), texels.begin(), texels.end());
    return file;
}

TEST(CubeFileReading, OtherToolsFilesOfTheFormatsWeKnow) {
    const std::uint32_t dx10 = 0x30315844;
    struct Case {
        const char* what;
        Bytes file;
        std::vector<float> rgb; // 8-bit values or light
        bool highDynamicRange;
    };
    // The fourth byte is alpha, which the cube does not keep. One set of bytes serves both channel
    // orders: as RGBA it reads 10, 20, 30 and as BGRA 30, 20, 10.
    const Bytes rgba = {10, 20, 30, 40};
    const std::vector<float> bytesRgb = {10, 20, 30}, bytesBgr = {30, 20, 10};
    const Bytes halves = {0x00, 0x3c, 0x00, 0x38, 0x00, 0x40, 0x00, 0x3c}; // 1, 0.5, 2, 1
    Bytes shared(4);
    // 4, 2 and 0.5 are powers of two close enough together for one shared exponent to hold them
    // exactly, so the test can ask for equality.
    put32(shared, 0, picture::sharedExponentFromRgb(4, 2, 0.5f));
    // One 1 x 1 picture for each texel format, so a failure points at a single decoding path. The
    // R16G16 file takes just the first two halves and must read back with blue 0; the DDS files
    // name their format by masks, by a DX10 header or by a numeric fourCC.
    const Case cases[] = {
        {"KTX2 R8G8B8A8_UNORM", otherKtx2(37, 1, 1, {rgba}, false), bytesRgb, false},
        {"KTX2 R8G8B8A8_SRGB zstd", otherKtx2(43, 1, 1, {rgba}, true), bytesRgb, false},
        {"KTX2 B8G8R8A8_UNORM", otherKtx2(44, 1, 1, {rgba}, false), bytesBgr, false},
        {"KTX2 B8G8R8A8_SRGB zstd", otherKtx2(50, 1, 1, {rgba}, true), bytesBgr, false},
        {"KTX2 R16G16B16A16_SFLOAT", otherKtx2(97, 1, 1, {halves}, false), {1, 0.5f, 2}, true},
        {"KTX2 R32G32B32A32_SFLOAT zstd",
         otherKtx2(109, 1, 1, {floatBytes({7, 0.25f, 1e5f, 1})}, true),
         {7, 0.25f, 1e5f},
         true},
        {"KTX2 E5B9G9R9", otherKtx2(123, 1, 1, {shared}, false), {4, 2, 0.5f}, true},
        {"KTX2 R16G16_SFLOAT",
         otherKtx2(83, 1, 1, {Bytes(halves.begin(), halves.begin() + 4)}, false),
         {1, 0.5f, 0},
         true},
        {"DDS RGBA masks", otherDds({0x41, 0, 32, 0xff, 0xff00, 0xff0000, 0xff000000}, {}, rgba), bytesRgb, false},
        {"DDS BGRA masks", otherDds({0x41, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000}, {}, rgba), bytesBgr, false},
        {"DDS BGRX masks", otherDds({0x40, 0, 32, 0xff0000, 0xff00, 0xff, 0}, {}, rgba), bytesBgr, false},
        {"DDS BGR 24-bit", otherDds({0x40, 0, 24, 0xff0000, 0xff00, 0xff, 0}, {}, {10, 20, 30}), bytesBgr, false},
        {"DDS RGB 24-bit", otherDds({0x40, 0, 24, 0xff, 0xff00, 0xff0000, 0}, {}, {10, 20, 30}), bytesRgb, false},
        {"DDS DX10 R8G8B8A8_UNORM_SRGB", otherDds({4, dx10, 0, 0, 0, 0, 0}, {29, 3, 0, 1, 0}, rgba), bytesRgb, false},
        {"DDS DX10 B8G8R8A8_UNORM", otherDds({4, dx10, 0, 0, 0, 0, 0}, {87, 3, 0, 1, 0}, rgba), bytesBgr, false},
        {"DDS DX10 R16G16B16A16_FLOAT",
         otherDds({4, dx10, 0, 0, 0, 0, 0}, {10, 3, 0, 1, 0}, halves),
         {1, 0.5f, 2},
         true},
        {"DDS DX10 R32G32B32A32_FLOAT",
         otherDds({4, dx10, 0, 0, 0, 0, 0}, {2, 3, 0, 1, 0}, floatBytes({3, 2, 1, 0})),
         {3, 2, 1},
         true},
        {"DDS DX10 R9G9B9E5", otherDds({4, dx10, 0, 0, 0, 0, 0}, {67, 3, 0, 1, 0}, shared), {4, 2, 0.5f}, true},
        {"DDS fourCC 113 (half RGBA)", otherDds({4, 113, 0, 0, 0, 0, 0}, {}, halves), {1, 0.5f, 2}, true},
        {"DDS fourCC 116 (float RGBA)",
         otherDds({4, 116, 0, 0, 0, 0, 0}, {}, floatBytes({3, 2, 1, 0})),
         {3, 2, 1},
         true},
    };
    for (const Case& c : cases) {
        CubeLevels cube;
        try {
            cube = readCubeBytes(c.file, c.what);
        } catch (const picture::Error& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
            // A refused file is recorded and skipped, so that the remaining formats are still
            // tried.
            continue;
        }
        ASSERT_EQ(cube.highDynamicRange(), c.highDynamicRange) << c.what;
        ASSERT_EQ(cube.levels(), 1) << c.what;
        ASSERT_EQ(cube.faces(), 1) << c.what;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c.highDynamicRange ? cube.linear[0][0].rgb[k] : float(cube.eightBit[0][0].rgb[k]), c.rgb[k])
                << c.what << " channel " << k;
    }
}

// Each header field too large or odd, offsets past the end, zstd that
// unpacks to more than the level's size: a reason naming the file, never a
// crash (the sanitizer builds run this too).
TEST(CubeFileReading, OddFilesAreRefusedWithAReason) {
    // A 4 x 4 cube with levels of side 4, 2 and 1. Level 0 holds 4 * 4 * 6 * 4 = 384 bytes, which
    // is the number expected in the message about a short level.
    CubeLevels cube = eightBitCube(4, 4, 6);
    addMipLevels(cube);
    const Bytes ktx = written(cube, {}, false), dds = written(cube, {}, true);
    CubeFileOptions packed;
    packed.zstdLevel = 3;
    const Bytes ktxZstd = written(cube, packed, false);
    // b is taken by value, so each case damages its own copy of a good file and calls can be
    // nested to change two fields. Offsets and lengths in the level index need width 8; otherwise
    // the low four bytes are replaced.
    auto patched = [](Bytes b, std::size_t at, std::uint64_t v, int width = 4) {
        if (width == 8)
            put64(b, at, v);
        else
            put32(b, at, std::uint32_t(v));
        return b;
    };
    // zstd data that unpacks to ten times the level's bytes, its header saying so or not
    Bytes bomb = otherKtx2(43, 1, 1, {Bytes(4, 7)}, false);
    {
        const Bytes big(40, 7);
        Bytes z(ZSTD_compressBound(big.size()));
        z.resize(ZSTD_compress(z.data(), z.size(), big.data(), big.size(), 1));
        bomb = otherKtx2(43, 1, 1, {Bytes(4, 7)}, true);
        // Header plus one index entry, so this is where the level's data start. The packed texels
        // are cut off there and a stream of 40 bytes takes their place. Only the stored length at
        // 80 + 8 is updated; the unpacked length at 80 + 16 still says 4, and that is the
        // contradiction the reader must notice.
        const std::size_t data = 80 + 24;
        bomb.resize(data);
        bomb.insert(bomb.end(), z.begin(), z.end());
        put64(bomb, 80 + 8, z.size());
    }
    // the same without the size in its frame header, and one that stops short
    Bytes hiddenBomb = bomb;
    {
        const Bytes big(40, 7);
        Bytes z(ZSTD_compressBound(big.size()));
        ZSTD_CCtx* context = ZSTD_createCCtx();
        // Without the content size in the frame header, the reader cannot compare sizes beforehand
        // and finds the excess only while unpacking. That is why the expected message says "more
        // than 4 bytes" and not 40.
        ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
        z.resize(ZSTD_compress2(context, z.data(), z.size(), big.data(), big.size()));
        ZSTD_freeCCtx(context);
        hiddenBomb.resize(80 + 24);
        hiddenBomb.insert(hiddenBomb.end(), z.begin(), z.end());
        put64(hiddenBomb, 80 + 8, z.size());
    }
    // The opposite case: a complete stream that yields 2 bytes where the index promises 4, so the
    // end of the data comes before the level is full.
    Bytes shortStream = hiddenBomb;
    {
        const Bytes little(2, 7);
        Bytes z(ZSTD_compressBound(little.size()));
        ZSTD_CCtx* context = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
        z.resize(ZSTD_compress2(context, z.data(), z.size(), little.data(), little.size()));
        ZSTD_freeCCtx(context);
        shortStream.resize(80 + 24);
        shortStream.insert(shortStream.end(), z.begin(), z.end());
        put64(shortStream, 80 + 8, z.size());
    }
    Bytes claims = otherKtx2(43, 1, 1, {Bytes(4, 7)}, true);
    put64(claims, 80 + 16, 4000000); // a size the texels do not have
    const std::uint32_t dx10 = 0x30315844;
    // reason is a part of the message, chosen so that the intended check has to be the one that
    // refuses. Some cases therefore change more than one field: a large width comes with an equal
    // height, or "not square" would come first, and 30 levels come with sides of 2^29, which
    // really allow 30, so that the index running past the end is what remains wrong.
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"empty", {}, "neither a KTX2 nor a DDS file"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, "neither a KTX2 nor a DDS file"},
        {"KTX2 header cut", Bytes(ktx.begin(), ktx.begin() + 40), "ends inside the KTX2 header"},
        {"vkFormat BC7", patched(ktx, 12, 145), "BC7 block-compressed texels (vkFormat 145) are not read"},
        {"vkFormat ASTC", patched(ktx, 12, 157), "ASTC block-compressed"},
        {"vkFormat 0", patched(ktx, 12, 0), "vkFormat 0"},
        {"vkFormat odd", patched(ktx, 12, 4000), "vkFormat 4000 is not read"},
        {"width 0", patched(ktx, 20, 0), "pixelWidth is 0"},
        {"width large", patched(patched(ktx, 20, 1u << 20), 24, 1u << 20), "too large"},
        {"width huge", patched(patched(ktx, 20, 0xffffffff), 24, 0xffffffff), "too large"},
        {"not square", patched(ktx, 20, 8), "not square"},
        {"1D", patched(ktx, 24, 0), "1D texture"},
        {"3D", patched(ktx, 28, 4), "3D texture"},
        {"array", patched(ktx, 32, 2), "texture array"},
        {"faceCount 5", patched(ktx, 36, 5), "faceCount 5"},
        {"faceCount huge", patched(ktx, 36, 0xffffffff), "faceCount 4294967295"},
        {"levelCount 4 + 1", patched(ktx, 40, 4 + 1), "levels"},
        {"levelCount huge", patched(ktx, 40, 0xffffffff), "levelCount 4294967295 is more than"},
        {"levelCount 30", patched(patched(patched(ktx, 20, 1u << 29), 24, 1u << 29), 40, 30),
         "level index (30 levels) lies past the end"},
        {"BasisLZ", patched(ktx, 44, 1), "BasisLZ supercompression is not read"},
        {"zlib", patched(ktx, 44, 3), "zlib supercompression is not read"},
        {"scheme 9", patched(ktx, 44, 9), "supercompression scheme 9"},
        {"descriptor past the end", patched(ktx, 52, 0xfffffff0), "data format descriptor lies past the end"},
        {"key/value data past the end", patched(ktx, 56, 0xfffffff0), "key/value data lie past the end"},
        {"global data past the end", patched(ktx, 64, ~0ull, 8), "supercompression data lie past the end"},
        {"level offset past the end", patched(ktx, 80, ~0ull - 8, 8), "level 0 lies past the end"},
        {"level length past the end", patched(ktx, 88, 1ull << 40, 8), "level 0 lies past the end"},
        {"level length short", patched(ktx, 88, 100, 8), "level 0 holds 100 bytes, not 384"},
        {"level claims too much", patched(ktx, 96, 1ull << 40, 8), "level 0 claims 1099511627776 bytes"},
        {"last level cut", Bytes(ktx.begin(), ktx.end() - 40), "past the end"},
        {"zstd level not zstd", patched(ktxZstd, le32(ktxZstd, 80) /*low word of offset*/, 0x11223344), "zstd"},
        {"zstd bomb", bomb, "level 0 unpacks to 40 bytes, not 4"},
        {"zstd bomb without its size", hiddenBomb, "level 0 unpacks to more than 4 bytes"},
        {"zstd stream cut short", shortStream, "level 0 unpacks to fewer than 4 bytes"},
        {"zstd level claims more than its texels", claims, "level 0 claims 4000000 bytes"},
        {"DDS header cut", Bytes(dds.begin(), dds.begin() + 60), "ends inside the DDS header"},
        {"DDS header size", patched(dds, 4, 100), "DDS header size is 100"},
        {"DDS pixel format size", patched(dds, 76, 8), "pixel format size is 8"},
        {"DDS width 0", patched(dds, 16, 0), "0 x 4 pixels"},
        {"DDS huge", patched(patched(dds, 16, 1u << 20), 12, 1u << 20), "too large"},
        {"DDS not square", patched(dds, 16, 8), "not square"},
        {"DDS volume", patched(dds, 112, 0x200000), "volume texture"},
        {"DDS cube of some faces", patched(dds, 112, 0x200 | 0x400), "without all six faces"},
        {"DDS mip count", patched(dds, 28, 40), "40 levels"},
        {"DDS cut", Bytes(dds.begin(), dds.end() - 1), "ends inside its texels"},
        {"DDS 16-bit", patched(dds, 88, 16), "16-bit RGB texels are not read"},
        {"DDS mask of two bytes", patched(dds, 92, 0xffff), "masks other than one byte"},
        {"DDS luminance", patched(dds, 80, 0x20000), "only RGB texels"},
        {"DDS DXT5", otherDds({4, 0x35545844, 0, 0, 0, 0, 0}, {}, Bytes(16)), "BC3 block-compressed texels (DXT5)"},
        {"DDS DXT1", otherDds({4, 0x31545844, 0, 0, 0, 0, 0}, {}, Bytes(8)), "BC1 block-compressed"},
        {"DDS fourCC odd", otherDds({4, 0x21212121, 0, 0, 0, 0, 0}, {}, Bytes(8)), "fourCC \"!!!!\""},
        {"DDS DX10 BC7", otherDds({4, dx10, 0, 0, 0, 0, 0}, {98, 3, 0, 1, 0}, Bytes(16)),
         "BC7 block-compressed texels (DXGI format 98) are not read"},
        {"DDS DX10 BC6H", otherDds({4, dx10, 0, 0, 0, 0, 0}, {95, 3, 0, 1, 0}, Bytes(16)), "BC6H"},
        {"DDS DX10 odd", otherDds({4, dx10, 0, 0, 0, 0, 0}, {45, 3, 0, 1, 0}, Bytes(16)), "DXGI format 45 is not read"},
        {"DDS DX10 3D", otherDds({4, dx10, 0, 0, 0, 0, 0}, {10, 4, 0, 1, 0}, Bytes(16)), "resource dimension 4"},
        {"DDS DX10 array", otherDds({4, dx10, 0, 0, 0, 0, 0}, {10, 3, 0, 3, 0}, Bytes(16)), "array size 3"},
        {"DDS DX10 cut", otherDds({4, dx10, 0, 0, 0, 0, 0}, {10, 3}, {}), "ends inside the DX10 header"},
    };
    for (const Case& c : cases) {
        // If the reader accepts a damaged file this is empty, and the prefix check below fails, so
        // being read by mistake counts as a failure too.
        const std::string why = refusal(c.file);
        EXPECT_THAT(why, ::testing::StartsWith("odd.file: ")) << c.what;
        EXPECT_THAT(why, ::testing::HasSubstr(c.reason)) << c.what;
    }
}

// Every file cut short anywhere is refused, never read past its end.
TEST(CubeFileReading, EveryCutIsRefused) {
    CubeLevels cube = eightBitCube(4, 4, 6);
    addMipLevels(cube);
    CubeFileOptions packed;
    packed.zstdLevel = 2;
    CubeLevels light = floatCube(2, 2, 1);
    CubeFileOptions half;
    half.format = TexelFormat::Rgba16Float;
    // Plain and packed KTX2 and both kinds of DDS texels, kept tiny because each file is read once
    // for every byte it has.
    for (const Bytes& whole : {written(cube, {}, false), written(cube, packed, false), written(cube, {}, true),
                               written(light, half, true), written(light, half, false)}) {
        // The whole file must be readable first; otherwise the cuts might be refused for some
        // other reason and prove nothing.
        ASSERT_EQ(refusal(whole), "");
        // Runs from the empty file to one byte short. Even that last cut has to be refused,
        // because both formats end with texels: KTX2 with its largest level, DDS with the last
        // level of the last face.
        for (std::size_t cut = 0; cut < whole.size(); ++cut)
            ASSERT_NE(refusal(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut))), "") << cut;
    }
}

TEST(CubeFileWriting, CubesThatCannotBeWrittenAreRefused) {
    // Returns the writer's reason, or an empty string when the cube is written. No expected reason
    // is empty, so a cube accepted by mistake fails the comparison.
    auto whyNot = [](const CubeLevels& cube, TexelFormat format, bool dds, int zstd = 0) -> std::string {
        CubeFileOptions options;
        options.format = format, options.zstdLevel = zstd;
        try {
            written(cube, options, dds);
            return "";
        } catch (const picture::Error& e) {
            return e.what();
        }
    };
    CubeLevels unequal = eightBitCube(4, 4, 6);
    unequal.eightBit[0][3] = Picture(4, 2);
    CubeLevels wrongLevel = eightBitCube(4, 4, 6);
    addMipLevels(wrongLevel);
    // Level 1 of a 4 x 4 cube must be 2 x 2. Only one face is wrong here, and the levels are
    // otherwise complete, so just the size rule can refuse it.
    wrongLevel.eightBit[1][0] = Picture(3, 3);
    CubeLevels both = eightBitCube(2, 2, 1);
    // Both lists now hold a level of equal size, which leaves the writer no way to tell which one
    // is meant.
    both.linear = floatCube(2, 2, 1).linear;
    struct Case {
        const char* what;
        std::string why, reason;
    } cases[] = {
        {"empty", whyNot(CubeLevels{}, TexelFormat::Rgba8Srgb, false), "no level"},
        {"five faces", whyNot(eightBitCube(2, 2, 5), TexelFormat::Rgba8Srgb, false), "5 faces"},
        {"cube not square", whyNot(eightBitCube(4, 2, 6), TexelFormat::Rgba8Srgb, true), "square"},
        {"faces unequal", whyNot(unequal, TexelFormat::Rgba8Srgb, false), "face 3 of level 0 is not 4 x 4"},
        {"level of the wrong size", whyNot(wrongLevel, TexelFormat::Rgba8Srgb, false), "level 1 is not 2 x 2"},
        {"8-bit as float", whyNot(eightBitCube(2, 2, 6), TexelFormat::Rgba16Float, false), "float texels need float"},
        {"float as 8-bit", whyNot(floatCube(2, 2, 6), TexelFormat::Rgba8Srgb, true), "8-bit sRGB texels need 8-bit"},
        {"both", whyNot(both, TexelFormat::Rgba8Srgb, false), "both"},
        {"RGB9E5 in DDS", whyNot(floatCube(2, 2, 6), TexelFormat::Rgb9e5Float, true), "only 8-bit sRGB and half"},
        {"zstd 23", whyNot(eightBitCube(2, 2, 6), TexelFormat::Rgba8Srgb, false, 23), "zstd level 23"},
    };
    for (const Case& c : cases) EXPECT_THAT(c.why, ::testing::HasSubstr(c.reason)) << c.what;
    // and a write that fails says why
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> full(std::fopen("/dev/full", "wb"), std::fclose);
    // /dev/full is a Linux device that opens normally and fails each write as if the disk were
    // full. On a system without it the test stops here, and the unique_ptr does not call fclose on
    // a null pointer.
    ASSERT_TRUE(full);
    // Without a buffer each write goes to the device at once, so the error appears inside
    // writeKtx2. A file this small could otherwise wait in the buffer until fclose, whose result
    // is not looked at.
    std::setvbuf(full.get(), nullptr, _IONBF, 0);
    try {
        writeKtx2(full.get(), eightBitCube(2, 2, 6), {});
        ADD_FAILURE() << "writing to /dev/full succeeded";
    } catch (const picture::Error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("No space left on device"));
    }
}

} // namespace
} // namespace cubemap
