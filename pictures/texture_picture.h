// One picture as 32-bit pixels R, G, B, A, read from a BMP, TGA, JPEG or PNG
// file the way the skybox viewer reads its textures. BMP and TGA are read
// here; JPEG and PNG go through the picture classes of jpeg_png_classes.h.
// No GL: the viewer's TGLBMP adds the texture, and the tools use this alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "pictures/read_errors.h"

class ReadOnlyFile;
struct Bitmap32;
namespace picture {
struct Picture;
}

class TexturePicture {
public:
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsPerPixel = 0;
    int64_t DataSize = 0;
    std::unique_ptr<uint8_t[]> Pixels; // Width x Height x 4 bytes R, G, B, A; row 0 uploaded first
    // BMP colour table, entries B, G, R, reserved; for 16-bit BMP files the
    // first three little-endian words hold the red, green and blue masks.
    // Never cleared: entries a file does not give keep what they held, and
    // any 8-bit index finds an entry.
    std::array<std::array<uint8_t, 4>, 256> Palette{};
    static_assert(sizeof(Palette) == 1024, "the palette is read as one block");
    // Why the last load returned false; empty after a successful one.
    std::string Refusal;
    // A buffer of SpareBytes that the next load may decode its JPEG pixels
    // into when they fill exactly that many bytes (a reload of a face of
    // the same size then writes into memory already mapped). Every load
    // uses or frees it, before it allocates pixels of its own.
    std::unique_ptr<uint8_t[]> Spare;
    size_t SpareBytes = 0;

    TexturePicture() = default;
    virtual ~TexturePicture() = default;
    TexturePicture(const TexturePicture&) = delete;
    TexturePicture& operator=(const TexturePicture&) = delete;

    // Chooses the reader by the extension (.bmp, .jpg, .tga, .png, any case),
    // in the registry of picture_formats.h, as the viewer does: a .png that
    // holds a JPEG is refused. Size overflows, colour components above 255,
    // files that cannot be opened, headers cut short and undecodable JPEG
    // pixel data throw a TextureError; every other failure is false with
    // Refusal set.
    bool LoadFromImageFile(const std::string& FileName);
    // The same with the reader chosen by the content, as the tools read: a
    // .png that holds a JPEG loads; a file with no 8-bit signature goes to
    // the reader its extension names (TGA has none), which says why it is
    // refused. An error reading its first bytes is a picture::Error.
    bool LoadPictureFile(const std::string& FileName);
    // The pixels of a picture already in memory (rows top first, R, G, B),
    // laid out as a file of it would be read: bottom row first, alpha 255.
    void LoadFromPicture(const picture::Picture& Source);
    // Drops the pixels and whatever a subclass made of them.
    virtual void ReleasePixels() { Pixels.reset(); }

    bool LoadJpegFile(const std::string& FileName);
    bool LoadPngFile(const std::string& FileName);
    bool LoadBmpFile(const std::string& FileName);
    bool LoadTgaFile(const std::string& FileName);
    // Decode into a 32-bit bitmap, creating it when Bitmap is empty.
    bool DecodeJpegToBitmap(const std::string& FileName, std::unique_ptr<Bitmap32>& Bitmap);
    bool DecodePngToBitmap(const std::string& FileName, std::unique_ptr<Bitmap32>& Bitmap);
    // Buffer row 0 = the bitmap's bottom row. The bitmap's buffer, whose rows
    // already lie in that order, is converted where it is (unless it holds
    // R, G, B, X already) and becomes Pixels; the bitmap is left empty.
    void CopyFromBitmap(Bitmap32& Bitmap);

    int32_t BmpRowStride(int32_t Bits) const;
    void SwapRedBlue();
    // Height rows of Width pixels B, G, R to R, G, B, 255, skipping RowPadding
    // source bytes after each row.
    void ExpandBgrToRgba(const uint8_t* Source, int32_t RowPadding);
    void FillAlpha(uint8_t Value);

private:
    template <class Picture, class Assign>
    bool DecodeToBitmap(const std::string& FileName, std::unique_ptr<Bitmap32>& Bitmap, Assign assign);
    // DecodeJpegToBitmap with the bitmap in R, G, B, X.
    bool DecodeJpegToTextureOrder(const std::string& FileName, std::unique_ptr<Bitmap32>& Bitmap);
    bool LoadThroughBitmap(const std::string& FileName,
                           bool (TexturePicture::*Decode)(const std::string&, std::unique_ptr<Bitmap32>&));
    bool ReadBmp32(ReadOnlyFile& File);
    bool ReadBmp24(ReadOnlyFile& File);
    bool ReadBmp16(ReadOnlyFile& File);
    bool ReadBmp8(ReadOnlyFile& File);
    bool ReadBmp4(ReadOnlyFile& File);
    template <int Bits>
    bool ReadBmpPaletted(ReadOnlyFile& File);
    std::unique_ptr<uint8_t[]> ReadBmpRows(ReadOnlyFile& File, int32_t Bits);
    std::unique_ptr<uint8_t[]> ReadPixelData(ReadOnlyFile& File, int64_t Count, const char* What);
    void AllocatePixels();
    void DropSpare();
    bool Refuse(std::string Reason);
};

// Exchanges bytes 0 and 2 of a little-endian pixel.
constexpr uint32_t SwapRedBlueDword(uint32_t Pixel) {
    return (Pixel & 0xFF00FF00u) | ((Pixel & 0xFFu) << 16) | ((Pixel >> 16) & 0xFFu);
}

// Scales a component of Bits bits to 8 by bit replication; may exceed 255
// for Bits 0 or above 8 (the caller refuses that).
constexpr uint32_t ExpandComponent(uint32_t V, int Bits) {
    switch (Bits) {
        case 1: return (V & 0xFF) ? 255 : 0;
        case 2: return (V << 6) | (V << 4) | (V << 2) | V;
        case 3: return (V << 5) | (V << 2) | (V >> 1);
        case 4: return (V << 4) | V;
        case 5: return (V << 3) | (V >> 2);
        case 6: return (V << 2) | (V >> 4);
        case 7: return (V << 1) | (V >> 6);
        default: return V;
    }
}

constexpr int LowestSetBit(uint32_t Mask) {
    if (Mask == 0) return -1;
    int bit = 0;
    while (!(Mask & 1)) Mask >>= 1, ++bit;
    return bit;
}

constexpr int CountSetBits(uint32_t Mask) {
    int count = 0;
    for (; Mask; Mask &= Mask - 1) ++count;
    return count;
}
