// Choosing the reader (picture_formats.h), and the JPEG and PNG paths through a 32-bit bitmap.
#include "pictures/texture_picture.h"

#include <utility>

#include "pictures/checked_size.h"
#include "pictures/pixel_words.h"
#include "pictures/jpeg_png_classes.h"
#include "pictures/picture_formats.h"
#include "pictures/picture.h"
#include "pictures/read_only_file.h"

bool TexturePicture::Refuse(std::string Reason) {
    Refusal = std::move(Reason);
    Pixels.reset();
    return false;
}

bool TexturePicture::LoadFromImageFile(const std::string& FileName) {
    ReleasePixels();
    Refusal.clear();
    const picture::PictureFormat* format = picture::formatByExtension(FileName);
    // Only the JPEG path decodes into a buffer it is given.
    if (!format || format->id != picture::Format::Jpeg) DropSpare();
    if (format && format->loadEightBit) return (this->*format->loadEightBit)(FileName);
    const std::string ext = picture::upperExtension(FileName);
    return Refuse(ext.empty() ? "no file name extension" : "extension " + ext + " has no reader");
}

void TexturePicture::LoadFromPicture(const picture::Picture& Source) {
    ReleasePixels();
    Refusal.clear();
    // What a 32-bit reader reports, the size checked before the buffer is made.
    DataSize = CheckedMul(CheckedMul(Source.width, Source.height), 4);
    Width = Source.width;
    Height = Source.height;
    BitsPerPixel = 32;
    if (DataSize == 0) return;
    AllocatePixels();
    for (int32_t y = 0; y < Height; ++y) {
        const uint8_t* from = Source.at(0, Height - 1 - y);
        uint8_t* to = Pixels.get() + static_cast<size_t>(y) * Width * 4;
        for (int32_t x = 0; x < Width; ++x, from += 3, to += 4)
            to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = 255;
    }
}

bool TexturePicture::LoadPictureFile(const std::string& FileName) {
    ReleasePixels();
    Refusal.clear();
    if (const std::string why = NotAPictureFile(FileName); !why.empty()) return Refuse(why);
    const picture::PictureFormat* format = picture::formatOfFile(FileName);
    if (format && format->loadEightBit) {
        if (format->id != picture::Format::Jpeg) DropSpare();
        return (this->*format->loadEightBit)(FileName);
    }
    // No 8-bit signature: the reader the name asks for says why it is refused.
    return LoadFromImageFile(FileName);
}

// The JPEG decoder writes R, G, B, X itself, so the pixels need no second pass.
bool TexturePicture::LoadJpegFile(const std::string& FileName) {
    return LoadThroughBitmap(FileName, &TexturePicture::DecodeJpegToTextureOrder);
}
bool TexturePicture::LoadPngFile(const std::string& FileName) {
    return LoadThroughBitmap(FileName, &TexturePicture::DecodePngToBitmap);
}

void TexturePicture::DropSpare() {
    Spare.reset();
    SpareBytes = 0;
}

bool TexturePicture::LoadThroughBitmap(const std::string& FileName,
                                       bool (TexturePicture::*Decode)(const std::string&, std::unique_ptr<Bitmap32>&)) {
    std::unique_ptr<Bitmap32> bitmap;
    if (Spare) {
        bitmap = std::make_unique<Bitmap32>();
        bitmap->Bits = std::move(Spare);
        bitmap->Capacity = SpareBytes;
    }
    SpareBytes = 0;
    if (const std::string why = NotAPictureFile(FileName); !why.empty()) return Refuse(why);
    bool loaded = (this->*Decode)(FileName, bitmap);
    if (loaded) CopyFromBitmap(*bitmap);
    return loaded;
}

bool TexturePicture::DecodeJpegToBitmap(const std::string& FileName, std::unique_ptr<Bitmap32>& Bitmap) {
    return DecodeToBitmap<JpegPicture>(FileName, Bitmap, [](JpegPicture& p, Bitmap32& b) { p.AssignTo(b); });
}

bool TexturePicture::DecodeJpegToTextureOrder(const std::string& FileName, std::unique_ptr<Bitmap32>& Bitmap) {
    return DecodeToBitmap<JpegPicture>(FileName, Bitmap,
                                       [](JpegPicture& p, Bitmap32& b) { p.AssignTo(b, PixelOrder::Rgbx); });
}

bool TexturePicture::DecodePngToBitmap(const std::string& FileName, std::unique_ptr<Bitmap32>& Bitmap) {
    return DecodeToBitmap<PngPicture>(FileName, Bitmap, [](PngPicture& p, Bitmap32& b) { p.AssignTo(b); });
}

// Errors while the picture loads itself are a refusal; errors while the
// bitmap takes its pixels travel on to the caller. So does a size that does
// not fit in 32 bits wherever it is met (the PNG picture sizes its bitmap as
// it loads), as it does from the BMP and TGA readers.
template <class Picture, class Assign>
bool TexturePicture::DecodeToBitmap(const std::string& FileName, std::unique_ptr<Bitmap32>& Bitmap, Assign assign) {
    Picture picture;
    try {
        ReadOnlyFile stream(FileName);
        picture.LoadFromFile(stream);
    } catch (const TextureOverflowError&) {
        throw;
    } catch (const std::exception& error) {
        return Refuse(error.what());
    }
    if (!Bitmap) Bitmap = std::make_unique<Bitmap32>();
    assign(picture, *Bitmap);
    return true;
}

void TexturePicture::CopyFromBitmap(Bitmap32& Bitmap) {
    Width = Bitmap.Width;
    Height = Bitmap.Height;
    BitsPerPixel = 32;
    DataSize = CheckedMul(CheckedMul(Width, Height), 4);
    Pixels = std::move(Bitmap.Bits);
    Bitmap.Width = Bitmap.Height = 0;
    Bitmap.Capacity = 0;
    if (Bitmap.Order == PixelOrder::Bgrx) SwapRedBlue();
}
