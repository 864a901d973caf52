// The BMP and TGA readers. Each reads its pixel data with one read, after
// checking that the file still holds it and that the picture is within the
// collection's pixel limit (so a header claiming a huge picture allocates
// nothing), and converts it into Pixels in one pass.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "checked_size.h"
#include "gl_bmp.h"
#include "picture_limits.h"
#include "picture_memory.h"
#include "pixel_words.h"
#include "read_only_file.h"

namespace {

constexpr uint32_t BmpSignature = 0x4D42; // "BM"
constexpr uint32_t BmpCoreHeaderSize = 12;
constexpr uint32_t BmpBitFields = 3;
constexpr int64_t LargestBmpImageSize = INT32_MAX;

std::string Text(int64_t value) { return std::to_string(value); }

} // namespace

// ---- helpers shared by the readers ----

int32_t TGLBMP::BmpRowStride(int32_t Bits) const { return CheckedAdd(CheckedMul(Width, Bits), 31) / 32 * 4; }

void TGLBMP::SwapRedBlue() {
    uint8_t* p = Pixels.get();
    for (uint8_t* end = p + size_t(Width) * Height * 4; p != end; p += 4) StoreWord(p, SwapRedBlueDword(LoadWord(p)));
}

namespace {

// B, G, R to R, G, B, 255 with one 4-byte load: the fourth byte read belongs
// to the next pixel (or padding) and is shifted out.
inline uint32_t BgrToRgba(const uint8_t* Bgr) { return (__builtin_bswap32(LoadWord(Bgr)) >> 8) | OpaqueAlpha; }

// The same reading exactly three bytes: for the very last pixel and the palette.
inline uint32_t ExactBgrToRgba(const uint8_t* Bgr) {
    return Bgr[2] | (uint32_t(Bgr[1]) << 8) | (uint32_t(Bgr[0]) << 16) | OpaqueAlpha;
}

} // namespace

void TGLBMP::ExpandBgrToRgba(const uint8_t* Source, int32_t RowPadding) {
    uint8_t* out = Pixels.get();
    for (int32_t y = 0; y < Height; ++y, Source += RowPadding) {
        // Nothing may follow the very last pixel, so it is read byte by byte.
        const int32_t wide = y == Height - 1 ? Width - 1 : Width;
        for (int32_t x = 0; x < wide; ++x, Source += 3, out += 4) StoreWord(out, BgrToRgba(Source));
        if (wide < Width) StoreWord(out, ExactBgrToRgba(Source)), Source += 3, out += 4;
    }
}

void TGLBMP::FillAlpha(uint8_t Value) {
    uint8_t* p = Pixels.get();
    for (uint8_t* end = p + size_t(Width) * Height * 4; p != end; p += 4) p[3] = Value;
}

void TGLBMP::AllocatePixels() { Pixels = AllocatePictureBytes(size_t(CheckedMul(CheckedMul(Width, Height), 4))); }

// Count bytes from the file's position, or null (and Refusal) when the file
// holds fewer or the picture has too many pixels; nothing is allocated then.
std::unique_ptr<uint8_t[]> TGLBMP::ReadPixelData(ReadOnlyFile& File, int64_t Count, const char* What) {
    if (uint64_t(Count) > File.Remaining()) {
        Refuse(std::string(What) + " pixel data is short: " + Text(int64_t(File.Remaining())) + " of " + Text(Count) +
               " bytes");
        return nullptr;
    }
    // A file that does hold its data (a sparse one costs nothing on disk)
    // still may not make a picture beyond the limit every reader keeps.
    if (const std::string why = pictureTooLarge(uint64_t(Width), uint64_t(Height), uint64_t(Count)); !why.empty()) {
        Refuse(std::string(What) + ": " + why);
        return nullptr;
    }
    auto data = std::make_unique_for_overwrite<uint8_t[]>(size_t(Count));
    if (File.Read(data.get(), size_t(Count)) != size_t(Count)) {
        Refuse(std::string(What) + " pixel data is short");
        return nullptr;
    }
    return data;
}

// ---- BMP ----

bool TGLBMP::LoadBmpFile(const std::string& FileName) {
    if (const std::string why = NotAPictureFile(FileName); !why.empty()) return Refuse(why);
    ReadOnlyFile file(FileName);
    uint8_t fileHeader[14], info[40];
    file.ReadExact(fileHeader, sizeof fileHeader, "the BMP file header");
    if (Le16(fileHeader) != BmpSignature) return Refuse("no BMP signature");
    file.ReadExact(info, sizeof info, "the BMP information header");
    const uint32_t headerSize = Le32(info + 0), compression = Le32(info + 16);
    const uint32_t imageSize = Le32(info + 20), coloursUsed = Le32(info + 32);
    const int32_t height = int32_t(Le32(info + 8));
    if (headerSize == BmpCoreHeaderSize) return Refuse("12-byte BMP header not supported");
    Width = int32_t(Le32(info + 4));
    if (height == INT32_MIN)
        throw TextureOverflowError("integer overflow: BMP height " + Text(height) + " has no magnitude");
    Height = std::abs(height);
    BitsPerPixel = int32_t(Le16(info + 14));

    if (compression == BmpBitFields) {
        if (BitsPerPixel == 16) file.ReadExact(Palette.data(), 12, "the BMP colour masks");
    } else if (compression != 0) {
        return Refuse("BMP compression " + Text(compression) + " not supported");
    }
    if (BitsPerPixel == 16 && compression == 0) {
        StoreWord(Palette[0].data(), 0x7C00);
        StoreWord(Palette[1].data(), 0x03E0);
        StoreWord(Palette[2].data(), 0x001F);
    }
    if (BitsPerPixel < 16) {
        const int64_t entries = coloursUsed ? int64_t(coloursUsed) : int64_t(1) << BitsPerPixel;
        const int32_t bytes = CheckedMul(entries, 4);
        if (entries > int64_t(Palette.size())) return Refuse("BMP colours-used field " + Text(entries) + " above 256");
        file.Seek(uint64_t(CheckedAdd(14, headerSize)));
        if (file.Read(Palette.data(), size_t(bytes)) != size_t(bytes)) return Refuse("BMP palette is short");
    }
    file.Seek(Le32(fileHeader + 10));

    if (Width < 0) return Refuse("BMP width " + Text(Width) + " is negative");
    if (Width == 0 || Height == 0) return Refuse("BMP picture has no pixels");
    DataSize = imageSize ? int64_t(imageSize) : CheckedMul(BmpRowStride(BitsPerPixel), Height);

    struct PixelReader {
        int32_t bits;
        bool (TGLBMP::*read)(ReadOnlyFile&);
    };
    static constexpr PixelReader readers[] = {
        {32, &TGLBMP::ReadBmp32}, {24, &TGLBMP::ReadBmp24}, {16, &TGLBMP::ReadBmp16},
        {8, &TGLBMP::ReadBmp8},   {4, &TGLBMP::ReadBmp4},
    };
    const auto* reader = std::find_if(std::begin(readers), std::end(readers),
                                      [&](const PixelReader& r) { return r.bits == BitsPerPixel; });
    if (reader == std::end(readers)) return Refuse("BMP depth " + Text(BitsPerPixel) + " not supported");
    // Every pixel reader writes alpha 255 as it goes, so no second pass fills it.
    return (this->*reader->read)(file);
}

// The rows of a converting reader: DataSize bytes that must cover
// Height rows of BmpRowStride(Bits).
std::unique_ptr<uint8_t[]> TGLBMP::ReadBmpRows(ReadOnlyFile& File, int32_t Bits) {
    const int32_t needed = CheckedMul(BmpRowStride(Bits), Height);
    if (DataSize > LargestBmpImageSize) {
        Refuse("BMP image size field " + Text(DataSize) + " is 2^31 or more");
        return nullptr;
    }
    if (DataSize < needed) {
        Refuse("BMP image size field " + Text(DataSize) + " is smaller than the " + Text(needed) +
               " bytes of the rows");
        return nullptr;
    }
    auto rows = ReadPixelData(File, DataSize, "BMP");
    if (rows) AllocatePixels();
    return rows;
}

bool TGLBMP::ReadBmp32(ReadOnlyFile& File) {
    Pixels = ReadPixelData(File, CheckedMul(CheckedMul(Width, Height), 4), "BMP");
    if (!Pixels) return false;
    uint8_t* p = Pixels.get();
    for (uint8_t* end = p + size_t(Width) * Height * 4; p != end; p += 4)
        StoreWord(p, SwapRedBlueDword(LoadWord(p)) | OpaqueAlpha);
    return true;
}

bool TGLBMP::ReadBmp24(ReadOnlyFile& File) {
    auto rows = ReadBmpRows(File, 24);
    if (!rows) return false;
    ExpandBgrToRgba(rows.get(), BmpRowStride(24) - 3 * Width);
    BitsPerPixel = 32;
    return true;
}

namespace {

// One component of a 16-bit pixel: (v AND mask) >> shift indexes a table of
// the expanded values, built once per picture.
struct MaskedComponent {
    uint32_t mask = 0;
    int shift = 0;
    std::vector<uint32_t> expanded;

    MaskedComponent(uint32_t fullMask, bool shifted) {
        mask = fullMask & 0xFFFF; // a pixel has 16 bits; the rest can never match
        shift = shifted && fullMask ? LowestSetBit(fullMask) : 0;
        const int bits = CountSetBits(fullMask);
        expanded.resize((mask >> shift) + 1);
        for (uint32_t v = 0; v < expanded.size(); ++v) expanded[v] = fullMask ? ExpandComponent(v, bits) : 0;
    }
    uint32_t operator()(uint32_t v) const { return expanded[(v & mask) >> shift]; }
};

} // namespace

bool TGLBMP::ReadBmp16(ReadOnlyFile& File) {
    auto rows = ReadBmpRows(File, 16);
    if (!rows) return false;
    // Blue is taken without a shift: its mask is expected to start at bit 0.
    const MaskedComponent red(LoadWord(Palette[0].data()), true), green(LoadWord(Palette[1].data()), true),
        blue(LoadWord(Palette[2].data()), false);
    const int32_t stride = BmpRowStride(16);
    uint8_t* out = Pixels.get();
    uint32_t seen = 0;
    for (int32_t y = 0; y < Height; ++y) {
        const uint8_t* in = rows.get() + size_t(y) * stride;
        for (int32_t x = 0; x < Width; ++x, in += 2, out += 4) {
            const uint32_t v = Le16(in), r = red(v), g = green(v), b = blue(v);
            seen |= r | g | b;
            StoreWord(out, r | (g << 8) | (b << 16) | OpaqueAlpha);
        }
        if (seen > 0xFF) {
            Pixels.reset();
            throw TextureRangeError("range error: a BMP colour component exceeds 255 (mask wider than 8 bits)");
        }
    }
    BitsPerPixel = 32;
    return true;
}

namespace {

// The palette as finished pixels R, G, B, 255.
std::array<uint32_t, 256> PaletteWords(const std::array<std::array<uint8_t, 4>, 256>& palette) {
    std::array<uint32_t, 256> words;
    for (size_t i = 0; i < words.size(); ++i) words[i] = ExactBgrToRgba(palette[i].data());
    return words;
}

} // namespace

// Rows of palette indices, Bits to an index, the leftmost pixel in the high
// bits of its byte. Bits is a constant here, so the index is a shift and a
// mask the compiler folds into the loop.
template <int Bits>
bool TGLBMP::ReadBmpPaletted(ReadOnlyFile& File) {
    constexpr int perByte = 8 / Bits;
    constexpr uint32_t indexMask = (1u << Bits) - 1;
    auto rows = ReadBmpRows(File, Bits);
    if (!rows) return false;
    const auto colours = PaletteWords(Palette);
    const int32_t stride = BmpRowStride(Bits);
    uint8_t* out = Pixels.get();
    for (int32_t y = 0; y < Height; ++y) {
        const uint8_t* in = rows.get() + size_t(y) * stride;
        for (int32_t x = 0; x < Width; ++x, out += 4) {
            const int shift = (perByte - 1 - x % perByte) * Bits;
            StoreWord(out, colours[(in[x / perByte] >> shift) & indexMask]);
        }
    }
    BitsPerPixel = 32;
    return true;
}

bool TGLBMP::ReadBmp8(ReadOnlyFile& File) { return ReadBmpPaletted<8>(File); }
bool TGLBMP::ReadBmp4(ReadOnlyFile& File) { return ReadBmpPaletted<4>(File); }

// ---- TGA ----

namespace {

constexpr uint8_t TgaTrueColour = 2;

} // namespace

bool TGLBMP::LoadTgaFile(const std::string& FileName) {
    if (const std::string why = NotAPictureFile(FileName); !why.empty()) return Refuse(why);
    ReadOnlyFile file(FileName);
    uint8_t header[18];
    file.ReadExact(header, sizeof header, "the TGA header");
    if (header[2] != TgaTrueColour) return Refuse("TGA image type " + Text(header[2]) + " not supported");
    if (header[1] != 0) return Refuse("TGA colour map not supported");
    Width = int32_t(Le16(header + 12));
    Height = int32_t(Le16(header + 14));
    BitsPerPixel = header[16];
    DataSize = CheckedMul(CheckedMul(Width, Height), BitsPerPixel / 8);
    if (BitsPerPixel != 24 && BitsPerPixel != 32) return Refuse("TGA depth " + Text(BitsPerPixel) + " not supported");
    if (Width == 0 || Height == 0) return Refuse("TGA picture has no pixels");
    file.Skip(header[0]);

    if (BitsPerPixel == 32) {
        Pixels = ReadPixelData(file, DataSize, "TGA");
        if (!Pixels) return false;
        SwapRedBlue();
        return true;
    }
    auto data = ReadPixelData(file, DataSize, "TGA");
    if (!data) return false;
    AllocatePixels();
    ExpandBgrToRgba(data.get(), 0);
    return true;
}
