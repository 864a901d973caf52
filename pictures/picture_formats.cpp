/*
 * Finds out which format a picture file has and hands out the table entry that carries its
 * readers. Content counts first; the extension decides only for a format without a signature, here
 * TGA. formatOfFile opens the path and passes the handle on, the overload for an open file reads
 * the first bytes and rewinds, and the overload for bytes does the lookup. The results point into
 * a constant table, so callers may keep them and must not free them; null means no format fits.
 */
#include "pictures/picture_formats.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "ascii_case.h"
#include "pictures/texture_picture.h"
#include "regular_file.h"

namespace picture {
namespace {

bool startsWith(const unsigned char* first, std::size_t got, const char* signature, std::size_t length) {
    // The length is compared first, so a file shorter than the signature is no match and memcmp
    // stays within the bytes read.
    return got >= length && std::memcmp(first, signature, length) == 0;
}

// To add a format: a row here with its signature, its extension and its
// readers (and, for the viewer's faces, the extension in FaceExtensions of
// cubemap/skybox_names.h).
constexpr PictureFormat Formats[] = {
    {Format::Jpeg, "JPEG", [](const unsigned char* b, std::size_t n) { return startsWith(b, n, "\xFF\xD8\xFF", 3); },
     ".JPG", &TexturePicture::LoadJpegFile, &readJpegRgb, nullptr},
    {Format::Png, "PNG", [](const unsigned char* b, std::size_t n) { return startsWith(b, n, "\x89PNG\r\n\x1A\n", 8); },
     ".PNG", &TexturePicture::LoadPngFile, &readPngRgb, nullptr},
    {Format::Bmp, "BMP", [](const unsigned char* b, std::size_t n) { return startsWith(b, n, "BM", 2); }, ".BMP",
     &TexturePicture::LoadBmpFile, nullptr, nullptr},
    // "#?" and the writing program's name, RADIANCE or RGBE mostly: the
    // reader then tells a header cut inside its first line from a wrong one.
    {Format::Radiance, "Radiance", [](const unsigned char* b, std::size_t n) { return startsWith(b, n, "#?", 2); },
     ".HDR", nullptr, nullptr,
     [](std::FILE* file, const std::string&, const hdr::SizeCheck& accept) { return hdr::readRgbe(file, accept); }},
    {Format::OpenExr, "OpenEXR",
     [](const unsigned char* b, std::size_t n) { return startsWith(b, n, "\x76\x2F\x31\x01", 4); }, ".EXR", nullptr,
     nullptr,
     [](std::FILE* file, const std::string& path, const hdr::SizeCheck& accept) {
         return hdr::readExr(file, path, accept);
     }},
    {Format::Tga, "TGA", nullptr, ".TGA", &TexturePicture::LoadTgaFile, nullptr, nullptr},
};

} // namespace

std::span<const PictureFormat> pictureFormats() { return Formats; }

std::string upperExtension(const std::string& path) {
    // Looking for a slash too keeps directory names out: in a.b/name the last hit is the slash, so
    // there is no extension.
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return "";
    return zenivo::AsciiUpperCase(path.substr(dot));
}

const PictureFormat* formatByExtension(const std::string& path) {
    const std::string extension = upperExtension(path);
    for (const PictureFormat& format : Formats)
        if (extension == format.extension) return &format;
    return nullptr;
}

const PictureFormat* formatOf(const unsigned char* first, std::size_t got, const std::string& path) {
    for (const PictureFormat& format : Formats)
        if (format.sniff && format.sniff(first, got)) return &format;
    const PictureFormat* named = formatByExtension(path);
    // A name whose format has a signature is not believed, as that signature has just failed to
    // match: text in x.png gives null, while x.tga is taken at its name.
    return named && !named->sniff ? named : nullptr;
}

const PictureFormat* formatOf(std::FILE* file, const std::string& path) {
    unsigned char first[kSignatureBytes] = {};
    std::size_t got = 0;
    if (!readUpTo(file, first, sizeof first, &got)) throw Error("cannot read " + path, ErrorKind::Read);
    // The caller's reader goes on with this same handle and needs the signature again.
    if (std::fseek(file, 0, SEEK_SET) != 0) throw Error("cannot read " + path + " from its start", ErrorKind::Read);
    return formatOf(first, got, path);
}

const PictureFormat* formatOfFile(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openRegularFile(path.c_str()), &std::fclose);
    if (!file) {
        // Saved at once, because fileKindReason may change errno before strerror gets to use it.
        const int error = errno;
        const std::string why = fileKindReason(path.c_str());
        throw Error("cannot open " + path + ": " + (why.empty() ? std::strerror(error) : why), ErrorKind::Open);
    }
    return formatOf(file.get(), path);
}

} // namespace picture
