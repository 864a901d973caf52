// The banded decoder against the plain one, on files libjpeg writes here:
// the same bytes whenever it takes a picture, and the plain reader's
// decision (pixels or refusal) whenever it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

#include "allocation_watch.h"
#include "pictures/texture_picture.h"
#include "pictures/read_errors.h"
#include "cubemap/import.h"
#include "cubemap/input_picture.h"
#include "pictures/jpeg_bands.h"

using namespace cubemap;
using namespace picture;

namespace {

struct Encoding {
    int horizontal, vertical; // the luma sampling factors (chroma has 1 x 1)
    bool grey = false;
    bool progressive = false;
    int restartRows = 0;        // a restart marker every this many rows of blocks
    bool rgbComponents = false; // R, G and B as they are, not YCbCr
    bool arithmetic = false;    // arithmetic coding in place of Huffman's
};

// A picture with edges and noise in every channel, so that upsampling,
// the colour conversion and the rounding all show in the bytes.
std::vector<std::uint8_t> rgbPattern(int w, int h) {
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1103515245u + 12345u;
                const int edge = ((x / 5 + y / 3 + c) % 2) * 120;
                rgb[(std::size_t(y) * w + x) * 3 + c] = std::uint8_t(edge + (seed >> 16) % 100 + c * 10);
            }
    return rgb;
}

std::vector<std::uint8_t> encodeJpeg(int w, int h, const Encoding& e) {
    const std::vector<std::uint8_t> rgb = rgbPattern(w, h);
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (e.grey) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    if (e.rgbComponents) jpeg_set_colorspace(&info, JCS_RGB);
    info.comp_info[0].h_samp_factor = e.horizontal;
    info.comp_info[0].v_samp_factor = e.vertical;
    if (e.progressive) jpeg_simple_progression(&info);
    info.restart_in_rows = e.restartRows;
    info.arith_code = e.arithmetic;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + std::size_t(info.next_scanline) * w * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> file(out, out + size);
    std::free(out);
    return file;
}

struct TemporaryJpeg {
    std::string path;
    explicit TemporaryJpeg(const std::vector<std::uint8_t>& bytes) {
        char name[] = "/tmp/jpeg-bands-test-XXXXXX";
        const int fd = ::mkstemp(name);
        EXPECT_GE(fd, 0);
        ::close(fd);
        path = std::string(name) + ".jpg";
        std::rename(name, path.c_str());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    ~TemporaryJpeg() { ::unlink(path.c_str()); }
};

std::vector<std::uint8_t> bytesOf(const EightBitImage& image) {
    return {image.pixels.get(), image.pixels.get() + std::size_t(image.width) * image.height * 4};
}

// What the import reads: pixels, or the refusal's words.
std::string readOrRefusal(const std::string& path, std::vector<std::uint8_t>& pixels) {
    try {
        const InputPicture in = readInputPicture(path);
        pixels = bytesOf(in.eightBit);
        return "";
    } catch (const InputError& error) {
        return error.what();
    }
}

// The same from the plain reader alone: a refusal, or an error the reader
// raises while it decodes.
std::string plainReadOrRefusal(const std::string& path, std::vector<std::uint8_t>& pixels) {
    TexturePicture plain;
    try {
        if (!plain.LoadFromImageFile(path)) return plain.Refusal;
    } catch (const TextureError& error) {
        return error.what();
    }
    pixels.assign(plain.Pixels.get(), plain.Pixels.get() + std::size_t(plain.Width) * plain.Height * 4);
    return "";
}

// The single decoder's pixels, when it takes the file and decodes it
// cleanly; its calls' row counts in ends.
std::optional<std::vector<std::uint8_t>> streamed(const std::string& path, std::vector<int>& ends) {
    const std::unique_ptr<JpegRowStream> stream = JpegRowStream::open(path);
    if (!stream) return std::nullopt;
    std::vector<std::uint8_t> pixels(std::size_t(stream->width()) * stream->height() * 4);
    if (!stream->decode(pixels.data(), [&](int end) { ends.push_back(end); })) return std::nullopt;
    return pixels;
}

} // namespace

TEST(JpegBands, SameBytesAsThePlainDecode) {
    struct Size {
        int w, h;
    } sizes[] = {{37, 23}, {64, 48}, {129, 67}, {250, 161}, {16, 40}};
    const Encoding encodings[] = {
        {2, 2}, {1, 1}, {2, 1}, {1, 2}, {4, 1}, {2, 2, true}, {2, 2, false, false, 1}, {1, 1, false, false, 0, true},
    };
    for (const Size s : sizes)
        for (const Encoding& e : encodings) {
            const TemporaryJpeg file(encodeJpeg(s.w, s.h, e));
            TexturePicture plain;
            ASSERT_TRUE(plain.LoadFromImageFile(file.path)) << plain.Refusal;
            const std::vector<std::uint8_t> want(plain.Pixels.get(), plain.Pixels.get() + std::size_t(s.w) * s.h * 4);
            const std::string what = std::to_string(s.w) + " x " + std::to_string(s.h) + ", sampling " +
                                     std::to_string(e.horizontal) + "x" + std::to_string(e.vertical) +
                                     (e.grey ? ", grey" : "") + (e.restartRows ? ", restarts" : "") +
                                     (e.rgbComponents ? ", RGB" : "");
            const int rowsOfBlocks = (s.h + 8 * e.vertical - 1) / (8 * e.vertical);
            for (int bands : {2, 3, 7}) {
                const std::optional<EightBitImage> banded = decodeJpegInBands(file.path, bands);
                ASSERT_EQ(banded.has_value(), rowsOfBlocks >= 2) << what << ", " << bands << " bands";
                if (!banded) continue;
                EXPECT_EQ(banded->width, s.w);
                EXPECT_EQ(banded->height, s.h);
                EXPECT_TRUE(bytesOf(*banded) == want) << what << ", " << bands << " bands";
            }
            // Decoded once, the rows arrive in order, to the last.
            std::vector<int> ends;
            const std::optional<std::vector<std::uint8_t>> once = streamed(file.path, ends);
            ASSERT_TRUE(once.has_value()) << what;
            EXPECT_TRUE(*once == want) << what;
            ASSERT_FALSE(ends.empty()) << what;
            EXPECT_TRUE(std::is_sorted(ends.begin(), ends.end()) && ends.front() > 0 && ends.back() == s.h) << what;
            std::vector<std::uint8_t> read;
            EXPECT_EQ(readOrRefusal(file.path, read), "") << what;
            EXPECT_TRUE(read == want) << what;
        }
}

// Files the bands leave to the plain reader: the import then decides as
// the plain reader does, with its pixels or its words.
TEST(JpegBands, LeavesOtherFilesToThePlainReader) {
    const std::vector<std::uint8_t> good = encodeJpeg(96, 80, {2, 2});
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<std::uint8_t> damaged = good, noEnd(good.begin(), good.end() - 2), garbage(good.size(), 0x5A);
    for (std::size_t i = good.size() / 3; i < good.size() / 3 + 40; ++i) damaged[i] ^= 0x5C;
    // A frame header claiming 16000 x 8000 pixels, far more than its data.
    std::vector<std::uint8_t> tooLarge = good;
    for (std::size_t i = 0; i + 8 < tooLarge.size(); ++i)
        if (tooLarge[i] == 0xFF && tooLarge[i + 1] == 0xC0) {
            tooLarge[i + 5] = 8000 >> 8, tooLarge[i + 6] = 8000 & 0xFF;
            tooLarge[i + 7] = 16000 >> 8, tooLarge[i + 8] = 16000 & 0xFF;
            break;
        }
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool refused;
    } cases[] = {
        {"truncated", truncated, true},
        {"damaged in its data", damaged, false}, // libjpeg decodes past it and warns
        {"no end marker", noEnd, false},
        {"not a JPEG", garbage, true},
        {"empty", {}, true},
        {"too large for its data", tooLarge, true},
        {"progressive", encodeJpeg(96, 80, {2, 2, false, true}), false},
        {"arithmetic coding", encodeJpeg(96, 80, {2, 2, false, false, 0, false, true}), false},
    };
    for (const Case& c : cases) {
        const TemporaryJpeg file(c.bytes);
        EXPECT_FALSE(decodeJpegInBands(file.path, 3).has_value()) << c.what;
        std::vector<int> ends;
        EXPECT_FALSE(streamed(file.path, ends).has_value()) << c.what;
        std::vector<std::uint8_t> want, read;
        const std::string plainRefusal = plainReadOrRefusal(file.path, want);
        ASSERT_EQ(!plainRefusal.empty(), c.refused) << c.what << ": " << plainRefusal;
        const std::string refusal = readOrRefusal(file.path, read);
        EXPECT_EQ(refusal, c.refused ? file.path + ": " + plainRefusal : "") << c.what;
        EXPECT_TRUE(read == want) << c.what;
    }
}

// A good header before 64 MB of anything is not read whole: it costs the
// plain reader's chunks, not the file's size.
TEST(JpegBands, AFileFarLargerThanItsPixelsIsNotReadWhole) {
    std::vector<std::uint8_t> bytes = encodeJpeg(96, 80, {2, 2});
    bytes.resize(bytes.size() + (std::size_t(64) << 20), 0x5A);
    const TemporaryJpeg file(bytes);
    bytes = {};
    test_support::AllocationWatch watch;
    EXPECT_FALSE(decodeJpegInBands(file.path, 3).has_value());
    EXPECT_LT(watch.peak(), std::size_t(4) << 20);
}

// A panorama's faces, rendered while it is decoded once, are the faces of
// the plain decode.
TEST(JpegBands, PanoramaFacesAsFromThePlainDecode) {
    const TemporaryJpeg file(encodeJpeg(1024, 512, {2, 2}));
    ImportRequest request;
    request.inputs = {file.path};
    const ImportedSkybox imported = importSkybox(request);

    TexturePicture plain;
    ASSERT_TRUE(plain.LoadFromImageFile(file.path)) << plain.Refusal;
    EightBitImage panorama{plain.Width, plain.Height, std::move(plain.Pixels)};
    const EightBitPanoramaSky sky(std::move(panorama), 256);
    const std::array<picture::Picture, ViewerFaces> want = renderViewerFaces(sky, 256, roundAndClampValues);
    for (int face = 0; face < ViewerFaces; ++face) {
        ASSERT_EQ(imported.faces[std::size_t(face)].width, 256);
        EXPECT_TRUE(imported.faces[std::size_t(face)].rgb == want[std::size_t(face)].rgb) << "face " << face;
    }
}

// A panorama the single decoder does not take cleanly is imported as the
// plain reader reads it: its faces from the plain reader's pixels, or its
// refusal in its words.
TEST(JpegBands, APanoramaDecodedOnceOrElseAsThePlainReaderReadsIt) {
    const std::vector<std::uint8_t> good = encodeJpeg(256, 128, {2, 2});
    std::vector<std::uint8_t> damaged = good, noEnd(good.begin(), good.end() - 2);
    for (std::size_t i = good.size() / 2; i < good.size() / 2 + 40; ++i) damaged[i] ^= 0x5C;
    const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"good", good}, {"damaged in its data", damaged}, {"no end marker", noEnd}, {"truncated", truncated}};
    for (const auto& [what, bytes] : cases) {
        const TemporaryJpeg file(bytes);
        std::vector<std::uint8_t> plainPixels;
        const std::string plainRefusal = plainReadOrRefusal(file.path, plainPixels);
        ImportRequest request;
        request.inputs = {file.path};
        if (!plainRefusal.empty()) {
            try {
                importSkybox(request);
                ADD_FAILURE() << what << ": imported, though the plain reader refuses it";
            } catch (const InputError& error) {
                EXPECT_EQ(std::string(error.what()), file.path + ": " + plainRefusal) << what;
            }
            continue;
        }
        const ImportedSkybox imported = importSkybox(request);
        EightBitImage panorama{256, 128, std::make_unique<std::uint8_t[]>(plainPixels.size())};
        std::copy(plainPixels.begin(), plainPixels.end(), panorama.pixels.get());
        const EightBitPanoramaSky sky(std::move(panorama), 64);
        const std::array<picture::Picture, ViewerFaces> want = renderViewerFaces(sky, 64, roundAndClampValues);
        for (int face = 0; face < ViewerFaces; ++face)
            EXPECT_TRUE(imported.faces[std::size_t(face)].rgb == want[std::size_t(face)].rgb)
                << what << ", face " << face;
    }
}
