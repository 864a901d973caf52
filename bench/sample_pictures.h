// The pictures the benchmarks load, made at run time in a folder of their own:
// one per format and size, all of the same content, so that the formats and
// the libraries are compared on equal terms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/picture.h"

namespace bench {

enum class Format { Bmp8, Bmp24, Bmp32, Tga24, Tga32, Jpeg, Png, PngPhoto };

struct FormatInfo {
    Format format;
    const char* name;      // as it appears in the case names
    const char* extension; // the one TGLBMP chooses its reader by
};

inline constexpr FormatInfo Formats[] = {
    {Format::Bmp8, "bmp8", ".bmp"},   {Format::Bmp24, "bmp24", ".bmp"},       {Format::Bmp32, "bmp32", ".bmp"},
    {Format::Tga24, "tga24", ".tga"}, {Format::Tga32, "tga32", ".tga"},       {Format::Jpeg, "jpeg", ".jpg"},
    {Format::Png, "png", ".png"},     {Format::PngPhoto, "pngphoto", ".png"},
};

inline constexpr int Sides[] = {512, 2048, 4096};

// Sky, clouds and fine grain: smooth enough to compress as photographs do,
// detailed enough that no decoder takes a short cut.
picture::Picture SamplePicture(int side);

// A w x h panorama for the import's benchmarks: soft colour fields with
// some fine detail, so the coder has work to do.
picture::Picture SamplePanorama(int w, int h);

// Photograph-like: octaves of noise down to the pixel over gradients, and
// sharp edges, so that it compresses as a photograph does (about 2.5 MB at 2048
// squared through libpng's writer, which then filters most rows with
// Paeth). The sample above compresses far better than photographs do.
picture::Picture PhotoPicture(int side);

// The picture a format's files hold at one side.
picture::Picture PictureFor(Format format, int side);

// Uncompressed, bottom-up, 256 colours of 3-3-2 bits.
void WriteBmp8(const std::string& path, const picture::Picture& pic);

void WritePicture(const std::string& path, Format format, const picture::Picture& pic);

// A fresh folder under TMPDIR (or /tmp), removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The whole file, with one read.
std::vector<uint8_t> ReadFile(const std::string& path);

} // namespace bench
