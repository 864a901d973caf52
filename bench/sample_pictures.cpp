/*
 * Computes synthetic test pictures pixel by pixel and puts them on disk for timing runs. The sky
 * and photograph-like pictures layer smooth noise built on an integer hash with fixed seeds, so
 * the same size gives the same pixels again; the panorama uses plain waves instead. WritePicture
 * takes a finished picture and picks the encoder by format, with the 8-bit BMP assembled here byte
 * by byte. ScratchFolder owns the directory for such files, so paths inside it are good only while
 * the object lives.
 */
#include "sample_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace bench {

namespace {

// Unsigned arithmetic wraps by definition, so large products are harmless here. The shifts fold
// high bits into low ones, which matters because callers use different ends of the result.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return h ^ (h >> 15);
}

// Value noise in [0, 1) on a lattice of the given cell size.
double Noise(int x, int y, int cell, uint32_t seed) {
    // Needs cell of at least 1 and coordinates that are not negative. With x = 37 and cell = 16,
    // cx is 2 and fx is 5/16, so the value lies 0.3125 of the way from lattice column 2 to column
    // 3.
    const int cx = x / cell, cy = y / cell;
    const double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
    // Dropping 8 bits leaves 24, and dividing by 2^24 keeps the result below 1.
    auto at = [&](int i, int j) { return (Hash(uint32_t(cx + i), uint32_t(cy + j), seed) >> 8) / double(1 << 24); };
    const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * fx;
    const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * fx;
    return top + (bottom - top) * fy;
}

// Clamps before rounding, since sums of noise and light can leave the range of a byte.
uint8_t Byte(double v) { return uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

void Le16(std::vector<uint8_t>& out, uint32_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); }
void Le32(std::vector<uint8_t>& out, uint32_t v) { Le16(out, v & 0xFFFF), Le16(out, v >> 16); }

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

} // namespace

picture::Picture SamplePanorama(int w, int h) {
    picture::Picture pic(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            // The unsigned factors make the sum wrap instead of overflowing. Grain is 0 to 22, so
            // red peaks at 100 + 80 + 22 = 202 and needs no clamp.
            const int grain = int((x * 7919u + y * 104729u) % 23u);
            pic.set(x, y, uint8_t(100 + 80 * std::sin(6.28 * u * 3) + grain),
                    uint8_t(120 + 60 * std::cos(6.28 * v * 2) + grain), uint8_t(140 + 50 * std::sin(6.28 * (u + v))));
        }
    return pic;
}

picture::Picture SamplePicture(int side) {
    picture::Picture pic(side, side);
    // The minimum of 8 keeps cloudCell / 4 at 2 or more, so Noise never divides by zero for small
    // sides.
    const int cloudCell = std::max(8, side / 16), detailCell = std::max(2, side / 256);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double height = double(y) / side;
            const double cloud = Noise(x, y, cloudCell, 1) * 0.7 + Noise(x, y, cloudCell / 4, 2) * 0.3;
            const double detail = Noise(x, y, detailCell, 3) * 24 - 12;
            const double grain = double(Hash(uint32_t(x), uint32_t(y), 4) & 7) - 3.5;
            const double white = std::fmax(0.0, cloud - 0.45) * 2.0 * 255;
            pic.set(x, y, Byte(60 + 80 * height + white + detail + grain),
                    Byte(110 + 70 * height + white + detail + grain), Byte(200 + 40 * height + white + grain));
        }
    return pic;
}

picture::Picture PhotoPicture(int side) {
    picture::Picture pic(side, side);
    // Cells in proportion to the side, so that every side shows the same scene.
    const int base = std::max(8, side / 8);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Detail down to the pixel, fading with each octave as it does
            // in a photograph.
            double shape = 0, weight = 0.5;
            // At side 2048 the cells run 256, 128, down to 2, which is eight octaves. Adding the
            // cell to the seed gives each octave its own lattice values, and subtracting 0.5
            // centres shape on zero.
            for (int cell = base; cell >= 2; cell /= 2, weight *= 0.54)
                shape += weight * (Noise(x, y, cell, uint32_t(10 + cell)) - 0.5);
            const double tint = Noise(x, y, std::max(4, side / 4), 5) - 0.5;
            const double light = 0.3 + 0.6 * double(x + y) / (2.0 * side);
            // Objects with sharp edges, as leaves or stones before a sky.
            const double edge = Noise(x, y, std::max(4, side / 32), 7) > 0.55 ? 60 : 0;
            const double v = 255 * (light + shape) - edge * (1 + shape);
            pic.set(x, y, Byte(v * (1.0 + 0.5 * tint) + 10), Byte(v * 0.9 + 20), Byte(v * (0.8 - 0.5 * tint) + 30));
        }
    return pic;
}

picture::Picture PictureFor(Format format, int side) {
    return format == Format::PngPhoto ? PhotoPicture(side) : SamplePicture(side);
}

void WriteBmp8(const std::string& path, const picture::Picture& pic) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives a stride of 8.
    const uint32_t stride = (uint32_t(pic.width) + 3) & ~3u, pixels = stride * uint32_t(pic.height);
    const uint32_t offset = 14 + 40 + 256 * 4;
    std::vector<uint8_t> out{'B', 'M'};
    Le32(out, offset + pixels), Le32(out, 0), Le32(out, offset);
    Le32(out, 40), Le32(out, uint32_t(pic.width)), Le32(out, uint32_t(pic.height));
    Le16(out, 1), Le16(out, 8), Le32(out, 0), Le32(out, pixels);
    Le32(out, 2835), Le32(out, 2835), Le32(out, 0), Le32(out, 0);
    // Palette entries are stored blue, green, red, then a zero byte. Each field is stretched to 0
    // to 255, so index 204 has red 6 and becomes 6 * 255 / 7 = 218.
    for (uint32_t i = 0; i < 256; ++i) {
        // index bits: rrrgggbb
        out.push_back(uint8_t((i & 3) * 255 / 3));
        out.push_back(uint8_t(((i >> 2) & 7) * 255 / 7));
        out.push_back(uint8_t((i >> 5) * 255 / 7));
        out.push_back(0);
    }
    for (int y = pic.height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < pic.width; ++x) {
            const uint8_t* p = pic.at(x, y);
            // Must match the palette's bit layout. The colour (200, 100, 50) gives 6, 3 and 0,
            // hence 192 + 12 + 0 = 204.
            out.push_back(uint8_t((p[0] >> 5) << 5 | (p[1] >> 5) << 2 | p[2] >> 6));
        }
        out.resize(start + stride, 0);
    }
    WriteFile(path, out);
}

void WritePicture(const std::string& path, Format format, const picture::Picture& pic) {
    switch (format) {
        case Format::Bmp8: return WriteBmp8(path, pic);
        case Format::Bmp24: return picture::writeBmp(path, pic, 24);
        case Format::Bmp32: return picture::writeBmp(path, pic, 32);
        case Format::Tga24: return picture::writeTga(path, pic, 24);
        case Format::Tga32: return picture::writeTga(path, pic, 32);
        case Format::Jpeg: return picture::writeJpeg(path, pic, 90);
        case Format::Png:
        case Format::PngPhoto: return picture::writePng(path, pic);
    }
}

ScratchFolder::ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/collection-bench-XXXXXX";
    // mkdtemp replaces the trailing X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload reports filesystem errors without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + path);
    std::fseek(file, 0, SEEK_END);
    std::vector<uint8_t> bytes(size_t(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    // Closed before the length check, so a short read does not leak the handle when it throws.
    std::fclose(file);
    if (got != bytes.size()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

} // namespace bench
