// Choosing the reader, and the JPEG and PNG paths through a 32-bit bitmap.
#include "pictures/texture_picture.h"

#include <utility>

#include "ascii_case.h"
#include "pictures/checked_size.h"
#include "pictures/pixel_words.h"
#include "pictures/jpeg_png_classes.h"
#include "pictures/picture.h"
#include "pictures/read_only_file.h"

namespace {

// The text from the last "." that no "/" follows, upper-cased (ASCII only).
std::string UpperExtension(const std::string& FileName) {
    size_t dot = FileName.find_last_of("./");
    if (dot == std::string::npos || FileName[dot] != '.') return "";
    return zenivo::AsciiUpperCase(FileName.substr(dot));
}

struct Reader {
    const char* extension;
    bool (TexturePicture::*load)(const std::string&);
};

constexpr Reader Readers[] = {
    {".BMP", &TexturePicture::LoadBmpFile},
    {".JPG", &TexturePicture::LoadJpegFile},
    {".TGA", &TexturePicture::LoadTgaFile},
    {".PNG", &TexturePicture::LoadPngFile},
};

} // namespace

bool TexturePicture::Refuse(std::string Reason) {
    Refusal = std::move(Reason);
    Pixels.reset();
    return false;
}

bool TexturePicture::LoadFromImageFile(const std::string& FileName) {
    ReleasePixels();
    Refusal.clear();
    std::string ext = UpperExtension(FileName);
    for (const Reader& reader : Readers)
        if (ext == reader.extension) return (this->*reader.load)(FileName);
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

bool TexturePicture::LoadJpegFile(const std::string& FileName) {
    return LoadThroughBitmap(FileName, &TexturePicture::DecodeJpegToBitmap);
}
bool TexturePicture::LoadPngFile(const std::string& FileName) {
    return LoadThroughBitmap(FileName, &TexturePicture::DecodePngToBitmap);
}

bool TexturePicture::LoadThroughBitmap(const std::string& FileName,
                                       bool (TexturePicture::*Decode)(const std::string&, std::unique_ptr<Bitmap32>&)) {
    if (const std::string why = NotAPictureFile(FileName); !why.empty()) return Refuse(why);
    std::unique_ptr<Bitmap32> bitmap;
    bool loaded = (this->*Decode)(FileName, bitmap);
    if (loaded) CopyFromBitmap(*bitmap);
    return loaded;
}

bool TexturePicture::DecodeJpegToBitmap(const std::string& FileName, std::unique_ptr<Bitmap32>& Bitmap) {
    return DecodeToBitmap<JpegPicture>(FileName, Bitmap);
}

bool TexturePicture::DecodePngToBitmap(const std::string& FileName, std::unique_ptr<Bitmap32>& Bitmap) {
    return DecodeToBitmap<PngPicture>(FileName, Bitmap);
}

// Errors while the picture loads itself are a refusal; errors while the
// bitmap takes its pixels travel on to the caller. So does a size that does
// not fit in 32 bits wherever it is met (the PNG picture sizes its bitmap as
// it loads), as it does from the BMP and TGA readers.
template <class Picture>
bool TexturePicture::DecodeToBitmap(const std::string& FileName, std::unique_ptr<Bitmap32>& Bitmap) {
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
    picture.AssignTo(*Bitmap);
    return true;
}

void TexturePicture::CopyFromBitmap(Bitmap32& Bitmap) {
    Width = Bitmap.Width;
    Height = Bitmap.Height;
    BitsPerPixel = 32;
    DataSize = CheckedMul(CheckedMul(Width, Height), 4);
    Pixels = std::move(Bitmap.Bits);
    Bitmap.Width = Bitmap.Height = 0;
    SwapRedBlue();
}
