// The platform's picture classes as the texture loader needs them: a JPEG and
// a PNG picture that load themselves from a read-only file and fail with an
// error when they cannot, and a 32-bit bitmap that takes a picture's pixels.
#pragma once

#include <cstdint>
#include <memory>

class ReadOnlyFile;

// The byte order of a bitmap's pixels. The platform's bitmap is B, G, R, X;
// a decoder that can write R, G, B, X straight away saves the texture a
// pass over the pixels.
enum class PixelOrder { Bgrx, Rgbx };

// Scan line 0 is the top row; 4 bytes a pixel in Order, no gap between rows.
// The rows lie bottom row first in memory, as in a device-independent
// bitmap, so the buffer is already in the texture's row order.
struct Bitmap32 {
    int32_t Width = 0;
    int32_t Height = 0;
    std::unique_ptr<uint8_t[]> Bits;
    PixelOrder Order = PixelOrder::Bgrx;
    // The bytes Bits holds, which may be more than the pixels use.
    size_t Capacity = 0;

    // Throws TextureOverflowError when Width x Height x 4 exceeds 32 signed
    // bits. Keeps Bits when it holds exactly the bytes the new size needs
    // (pages already in memory cost no faults), else frees it first.
    void SetSize(int32_t NewWidth, int32_t NewHeight);
    uint8_t* ScanLine(int32_t Row) { return Bits.get() + RowOffset(Row); }
    const uint8_t* ScanLine(int32_t Row) const { return Bits.get() + RowOffset(Row); }

private:
    size_t RowOffset(int32_t Row) const { return static_cast<size_t>(Height - 1 - Row) * Width * 4; }
};

// Loading reads the file and its header and throws TextureDecodeError when
// that fails; the pixels are decoded when a bitmap takes them, and errors
// there throw TextureDecodeError too.
class JpegPicture {
public:
    JpegPicture();
    ~JpegPicture();
    void LoadFromFile(ReadOnlyFile& File);
    // The bitmap's pixels in Order: B, G, R, X as the platform's, or R, G,
    // B, X as the texture takes them (libjpeg writes either at no cost).
    void AssignTo(Bitmap32& Bitmap, PixelOrder Order = PixelOrder::Bgrx);

    struct Decoder;

private:
    std::unique_ptr<Decoder> decoder_;
};

// Loading decodes the whole picture (alpha, when the file has it, in X);
// assigning hands the pixels over.
class PngPicture {
public:
    void LoadFromFile(ReadOnlyFile& File);
    void AssignTo(Bitmap32& Bitmap);

private:
    Bitmap32 decoded_;
};
