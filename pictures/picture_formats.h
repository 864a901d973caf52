// The one registry of picture formats: how each is known by its first bytes
// and by its name, and its readers. Every program and tool picks its reader
// here.
//
// By content: a file is the format whose signature its first bytes carry.
// TGA has none, so it is taken by the extension .tga, and only when no
// signature matches. The viewer alone goes by the extension (its faces are
// named by it), through formatByExtension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "pictures/float_image.h"
#include "pictures/hdr.h"
#include "pictures/picture.h"

class TexturePicture;

namespace picture {

enum class Format { Jpeg, Png, Bmp, Radiance, OpenExr, Tga };

struct PictureFormat {
    Format id;
    const char* name; // "JPEG"
    // Whether a file's first got bytes carry the signature; null for a
    // format that has none.
    bool (*sniff)(const unsigned char* first, std::size_t got);
    const char* extension; // upper case, with its dot, as the viewer matches it
    // Its readers; null where the format has none of that kind.
    // 32-bit R, G, B, A as the viewer loads a face.
    bool (TexturePicture::*loadEightBit)(const std::string& path);
    // The tools' strict RGB reading, top row first, of a file open at its start.
    Picture (*readRgb)(std::FILE* file, const std::string& path, std::uint64_t fileBytes);
    // Linear light of a high-dynamic-range file open at its start.
    FloatImage (*readFloats)(std::FILE* file, const std::string& path, const hdr::SizeCheck& accept);
};

// The formats in the order their signatures are tried.
std::span<const PictureFormat> pictureFormats();

// The most first bytes any signature needs.
constexpr std::size_t kSignatureBytes = 10;

// The text from the last "." that no "/" follows, upper-cased (ASCII only);
// empty when the name has none.
std::string upperExtension(const std::string& path);

// The format whose extension path has, letter case aside; null when none.
const PictureFormat* formatByExtension(const std::string& path);

// The format the first got bytes show, else a format without a signature
// named by path's extension; null when neither.
const PictureFormat* formatOf(const unsigned char* first, std::size_t got, const std::string& path);

// The same for an open file, which is left at its start; throws Error (Read).
const PictureFormat* formatOf(std::FILE* file, const std::string& path);

// The same for a file by its name; throws Error (Open) for what is not a
// regular file or cannot be opened.
const PictureFormat* formatOfFile(const std::string& path);

// The tools' two strict RGB readers.
Picture readJpegRgb(std::FILE* file, const std::string& path, std::uint64_t fileBytes);
Picture readPngRgb(std::FILE* file, const std::string& path, std::uint64_t fileBytes);

} // namespace picture
