#include "pictures/png_rows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <libdeflate.h>

#include "pictures/picture_memory.h"
#include "pictures/jpeg_png_classes.h"
#include "pictures/png_unfilter.h"

namespace {

// Packs four letters with the first in the high byte, as Be32 reads them from a file, so chunk
// types compare as integers: "IHDR" is 0x49484452.
constexpr uint32_t Type(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint8_t(name[3]);
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

constexpr size_t SignatureSize = 8;
constexpr uint32_t LargestLength = 0x7FFFFFFF;
// libpng's own limit for a chunk it keeps in memory, other than IDAT.
constexpr uint32_t LargestAncillary = 8000000;

enum Colour : uint8_t { Grey = 0, Rgb = 2, Indexed = 3, GreyAlpha = 4, RgbAlpha = 6 };

struct Header {
    uint32_t width = 0, height = 0;
    int depth = 0, colour = 0;
    int channels = 0;
    size_t rowBytes = 0;   // without the filter byte
    size_t pixelBytes = 0; // the filters' distance to the left neighbour
    // Palette as B, G, R, A; entries the file does not give stay opaque black.
    std::array<std::array<uint8_t, 4>, 256> palette{};
    int paletteSize = 0;
    bool transparent = false; // a tRNS chunk for a grey or RGB picture
    // Kept at the file's own depth, since pixels are compared with it before they are scaled to 8
    // bits.
    uint16_t key[3] = {};     // its grey, or red, green, blue
};

bool IsLetters(const uint8_t* type) {
    return std::all_of(type, type + 4, [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// The checksum covers the type and the data but not the length field, and is stored right after
// the data. The caller must already know that the whole chunk lies within the file.
bool CrcMatches(const uint8_t* chunk, uint32_t length) {
    return libdeflate_crc32(0, chunk + 4, size_t(length) + 4) == Be32(chunk + 8 + length);
}

// The IHDR libpng accepted; false for interlaced pictures.
bool ReadHeader(const uint8_t* file, Header& h) {
    // Skips the signature and the chunk's length and type. The caller has checked for 25 bytes
    // after the signature (8 + 13 of data + 4 of checksum), so ihdr[12] is readable.
    const uint8_t* ihdr = file + SignatureSize + 8;
    h.width = Be32(ihdr);
    h.height = Be32(ihdr + 4);
    h.depth = ihdr[8];
    h.colour = ihdr[9];
    if (ihdr[12] != 0) return false;
    switch (h.colour) {
        case Grey:
        case Indexed: h.channels = 1; break;
        case GreyAlpha: h.channels = 2; break;
        case Rgb: h.channels = 3; break;
        case RgbAlpha: h.channels = 4; break;
        default: return false;
    }
    const uint64_t bits = uint64_t(h.width) * uint64_t(h.channels) * uint64_t(h.depth);
    h.rowBytes = size_t((bits + 7) / 8);
    // Below 8 bits a sample the division gives 0, and the filters then use the byte before, hence
    // the minimum of 1; 16-bit RGB gives 3 * 16 / 8 = 6.
    h.pixelBytes = std::max<size_t>(1, size_t(h.channels * h.depth / 8));
    for (auto& entry : h.palette) entry = {0, 0, 0, 0xFF};
    return true;
}

bool ReadPalette(const uint8_t* data, uint32_t length, Header& h) {
    if (h.colour == Grey || h.colour == GreyAlpha || h.paletteSize > 0) return false;
    if (length == 0 || length % 3 != 0 || length / 3 > 256) return false;
    const int count = int(length / 3);
    if (h.colour == Indexed && count > (1 << h.depth)) return false;
    if (h.colour != Indexed) return true; // a suggestion only
    for (int i = 0; i < count; ++i) h.palette[size_t(i)] = {data[3 * i + 2], data[3 * i + 1], data[3 * i], 0xFF};
    h.paletteSize = count;
    return true;
}

// Gives alpha to palette entries or stores the one transparent colour; colour types with an alpha
// channel of their own are refused. seen outlives the call, so a second tRNS fails.
bool ReadTransparency(const uint8_t* data, uint32_t length, Header& h, bool& seen) {
    if (seen) return false;
    seen = true;
    switch (h.colour) {
        case Indexed:
            // The palette has to come first, as its size bounds the alpha values. Fewer values
            // than entries is fine: the remaining entries keep the 0xFF that ReadPalette gave
            // them.
            if (h.paletteSize == 0 || length == 0 || length > uint32_t(h.paletteSize)) return false;
            for (uint32_t i = 0; i < length; ++i) h.palette[i][3] = data[i];
            return true;
        case Grey:
            if (length != 2) return false;
            h.key[0] = uint16_t(data[0] << 8 | data[1]);
            break;
        case Rgb:
            if (length != 6) return false;
            for (int c = 0; c < 3; ++c) h.key[c] = uint16_t(data[2 * c] << 8 | data[2 * c + 1]);
            break;
        default: return false;
    }
    h.transparent = true;
    return true;
}

// libpng's bound on one IDAT chunk: the filtered rows plus zlib's framing.
uint64_t LargestIdat(const Header& h) {
    // One byte for the filter plus a whole byte per sample even at depths below 8, so the bound is
    // generous there. A 24 x 8 picture of 8-bit RGB gives 73 a row, 584 in total, and 584 + 6 + 5
    // * (584 / 73 + 1) = 635.
    uint64_t rowFactor = uint64_t(h.width) * h.channels * (h.depth > 8 ? 2 : 1) + 1;
    uint64_t limit = uint64_t(h.height) > 0xFFFFFFFFu / rowFactor ? LargestLength : h.height * rowFactor;
    rowFactor = std::min<uint64_t>(rowFactor, 32566);
    limit += 6 + 5 * (limit / rowFactor + 1);
    return std::min<uint64_t>(limit, LargestLength);
}

struct Chunks {
    Header header;
    std::vector<uint8_t> idat; // the image data of every IDAT chunk, in order
};

// Walks the chunks as libpng would and gives up on anything it would treat
// other than by reading the pixels: a bad checksum, IDAT chunks that are
// not one run, critical chunks it does not know, a missing or odd IEND.
bool ReadChunks(const uint8_t* file, size_t size, Chunks& out) {
    Header& h = out.header;
    if (size < SignatureSize + 25 || !ReadHeader(file, h)) return false;
    bool sawIdat = false, idatEnded = false, sawTransparency = false;
    const uint64_t largestIdat = LargestIdat(h);
    size_t total = 0;
    std::vector<std::pair<const uint8_t*, uint32_t>> pieces;
    // at never passes size: each step is checked against the bytes left before it is taken, so the
    // subtractions below cannot wrap.
    for (size_t at = SignatureSize;;) {
        if (size - at < 12) return false;
        const uint8_t* chunk = file + at;
        const uint32_t length = Be32(chunk), type = Be32(chunk + 4);
        if (length > LargestLength || size - at - 12 < length || !IsLetters(chunk + 4)) return false;
        const uint8_t* data = chunk + 8;
        const bool first = at == SignatureSize;
        at += size_t(length) + 12;
        if (first != (type == Type("IHDR"))) return false;
        if (type == Type("IHDR")) continue;
        // A different chunk after image data closes the run; another IDAT after it is then refused
        // below.
        if (sawIdat && type != Type("IDAT")) idatEnded = true;
        const bool critical = (chunk[4] & 0x20) == 0;
        if (type == Type("IDAT")) {
            if (idatEnded || length > largestIdat || !CrcMatches(chunk, length)) return false;
            sawIdat = true;
            pieces.emplace_back(data, length);
            total += length;
        } else if (type == Type("IEND")) {
            if (!sawIdat || length != 0 || !CrcMatches(chunk, 0)) return false;
            break;
        } else if (type == Type("PLTE")) {
            if (sawIdat || !CrcMatches(chunk, length) || !ReadPalette(data, length, h)) return false;
        } else if (type == Type("tRNS")) {
            if (sawIdat || !CrcMatches(chunk, length) || !ReadTransparency(data, length, h, sawTransparency))
                return false;
        } else if (critical) {
            return false;
        } else if (sawIdat && (length > LargestAncillary || !CrcMatches(chunk, length))) {
            return false;
        }
    }
    if (h.colour == Indexed && h.paletteSize == 0) return false;
    // pieces has an element here, since the loop is left normally only at an IEND that follows an
    // IDAT.
    if (pieces.back().second == 0) return false;
    out.idat.resize(total);
    size_t filled = 0;
    for (const auto& [data, length] : pieces) {
        std::memcpy(out.idat.data() + filled, data, length);
        filled += length;
    }
    return true;
}

// libpng's rounding of a 16-bit sample (high byte first) to 8 bits.
uint8_t Scale16(const uint8_t* s) {
    // Comes to the nearest value of sample / 257. The correction is -1, 0 or 1: for 0x12FF it is
    // (255 - 18 + 128) * 65535 >> 24 = 1, giving 19, and for 0xFF00 it is -1, giving 254.
    int32_t v = s[0];
    v += ((int32_t(s[1]) - v + 128) * 65535) >> 24;
    return uint8_t(v);
}

uint16_t Sample16(const uint8_t* s) { return uint16_t(s[0] << 8 | s[1]); }

// One unfiltered row into B, G, R, X. False when an index lies beyond the
// palette (libpng's call, then).
bool ExpandRow(const Header& h, const uint8_t* in, uint8_t* out) {
    const uint32_t w = h.width;
    const auto put = [&out](uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
        out[0] = b, out[1] = g, out[2] = r, out[3] = a;
        out += 4;
    };
    if (h.depth < 8) {
        const int depth = h.depth, perByte = 8 / depth, mask = (1 << depth) - 1;
        // Spreads the largest sample to 255: 1 * 0xFF, 3 * 0x55, 15 * 0x11.
        const uint8_t scale = depth == 1 ? 0xFF : depth == 2 ? 0x55 : 0x11;
        const int key = h.key[0] & mask;
        for (uint32_t x = 0; x < w; ++x) {
            // The leftmost pixel sits in the highest bits: at depth 2, x = 1 gives 8 - 2 * 2 = 4,
            // that is bits 5 and 4.
            const int shift = 8 - depth * (int(x % uint32_t(perByte)) + 1);
            const int v = (in[x / uint32_t(perByte)] >> shift) & mask;
            if (h.colour == Indexed) {
                if (v >= h.paletteSize) return false;
                const auto& e = h.palette[size_t(v)];
                put(e[0], e[1], e[2], e[3]);
            } else {
                const uint8_t g = uint8_t(v * scale);
                put(g, g, g, h.transparent && v == key ? 0 : 0xFF);
            }
        }
        return true;
    }
    if (h.depth == 8) {
        switch (h.colour) {
            case Indexed:
                for (uint32_t x = 0; x < w; ++x) {
                    if (in[x] >= h.paletteSize) return false;
                    const auto& e = h.palette[in[x]];
                    put(e[0], e[1], e[2], e[3]);
                }
                return true;
            case Grey:
                for (uint32_t x = 0; x < w; ++x)
                    put(in[x], in[x], in[x], h.transparent && in[x] == (h.key[0] & 0xFF) ? 0 : 0xFF);
                return true;
            case GreyAlpha:
                for (uint32_t x = 0; x < w; ++x, in += 2) put(in[0], in[0], in[0], in[1]);
                return true;
            case Rgb:
                if (!h.transparent) {
                    for (uint32_t x = 0; x < w; ++x, in += 3) put(in[2], in[1], in[0], 0xFF);
                    return true;
                }
                // A pixel is cleared when its three samples match together; its colour is still
                // written, with alpha 0.
                for (uint32_t x = 0; x < w; ++x, in += 3) {
                    const bool key =
                        in[0] == (h.key[0] & 0xFF) && in[1] == (h.key[1] & 0xFF) && in[2] == (h.key[2] & 0xFF);
                    put(in[2], in[1], in[0], key ? 0 : 0xFF);
                }
                return true;
            default:
                for (uint32_t x = 0; x < w; ++x, in += 4) put(in[2], in[1], in[0], in[3]);
                return true;
        }
    }
    switch (h.colour) { // 16 bits a sample
        case Grey:
            for (uint32_t x = 0; x < w; ++x, in += 2) {
                const uint8_t g = Scale16(in);
                put(g, g, g, h.transparent && Sample16(in) == h.key[0] ? 0 : 0xFF);
            }
            return true;
        case GreyAlpha:
            for (uint32_t x = 0; x < w; ++x, in += 4) {
                const uint8_t g = Scale16(in);
                put(g, g, g, Scale16(in + 2));
            }
            return true;
        case Rgb:
            for (uint32_t x = 0; x < w; ++x, in += 6) {
                const bool key = h.transparent && Sample16(in) == h.key[0] && Sample16(in + 2) == h.key[1] &&
                                 Sample16(in + 4) == h.key[2];
                put(Scale16(in + 4), Scale16(in + 2), Scale16(in), key ? 0 : 0xFF);
            }
            return true;
        default:
            for (uint32_t x = 0; x < w; ++x, in += 8)
                put(Scale16(in + 4), Scale16(in + 2), Scale16(in), Scale16(in + 6));
            return true;
    }
}

} // namespace

bool DecodePlainPngRows(const uint8_t* File, size_t Size, Bitmap32& Bitmap) {
    Chunks chunks;
    if (!ReadChunks(File, Size, chunks)) return false;
    const Header& h = chunks.header;
    const size_t stride = h.rowBytes + 1;
    const size_t filtered = stride * h.height;
    // zlib keeps to the window the stream names, libdeflate always allows
    // 32 KiB: they read alike when the window is 32 KiB or holds all the data.
    if (chunks.idat.size() < 2 || (chunks.idat[0] >> 4) > 7 ||
        (filtered > (size_t(256) << (chunks.idat[0] >> 4)) && (chunks.idat[0] >> 4) != 7))
        return false;
    // One buffer for the filtered rows and the pixels: the rows are inflated
    // into its end and the pixels written top-down from its start, row y's
    // pixels ending no later than row y + 1 begins (neither a row nor a pixel
    // is longer in the file than in the bitmap, or the rows fill the buffer
    // from its start); then the rows are turned bottom-up, as Bitmap32's lie.
    const size_t pixels = size_t(h.width) * h.height * 4;
    if (pixels > size_t(INT32_MAX)) return false;
    auto buffer = AllocatePictureBytes(std::max(pixels, filtered));
    uint8_t* const rows = buffer.get() + (std::max(pixels, filtered) - filtered);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater) return false;
    size_t consumed = 0, produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(inflater, chunks.idat.data(), chunks.idat.size(),
                                                                   rows, filtered, &consumed, &produced);
    libdeflate_free_decompressor(inflater);
    if (result != LIBDEFLATE_SUCCESS || consumed != chunks.idat.size() || produced != filtered) return false;
    // The unfiltered row and the one above, zeros above the first.
    std::vector<uint8_t> unfiltered(2 * h.rowBytes, 0);
    uint8_t* prior = unfiltered.data();
    uint8_t* current = prior + h.rowBytes;
    // 8-bit RGB or RGBA without a colour key: unfiltered and written in one
    // pass, each pixel straight from the registers.
    const bool direct = h.depth == 8 && (h.colour == RgbAlpha || (h.colour == Rgb && !h.transparent));
    const size_t pixelStride = size_t(h.width) * 4;
    for (uint32_t y = 0; y < h.height; ++y) {
        const uint8_t* row = rows + y * stride;
        uint8_t* out = buffer.get() + y * pixelStride;
        if (direct) {
            if (!UnfilterPngRowToBgra(row[0], h.channels, row + 1, prior, h.width, current, out)) return false;
        } else {
            if (!UnfilterPngRow(row[0], h.pixelBytes, row + 1, prior, h.rowBytes, current)) return false;
            if (!ExpandRow(h, current, out)) return false;
        }
        std::swap(prior, current);
    }
    for (uint32_t y = 0; y < h.height / 2; ++y) {
        uint8_t* top = buffer.get() + y * pixelStride;
        std::swap_ranges(top, top + pixelStride, buffer.get() + (size_t(h.height) - 1 - y) * pixelStride);
    }
    Bitmap.Bits = std::move(buffer);
    Bitmap.Width = int32_t(h.width);
    Bitmap.Height = int32_t(h.height);
    return true;
}
