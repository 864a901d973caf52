#include "cubemap/input_picture.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ascii_case.h"
#include "pictures/texture_picture.h"
#include "pictures/hdr.h"
#include "pictures/jpeg_bands.h"
#include "picture_limits.h"
#include "regular_file.h"

namespace cubemap {
namespace {

bool hasExtension(const std::string& path, const char* extension) {
    const size_t n = std::strlen(extension);
    return path.size() > n && zenivo::AsciiLowerCase(path.substr(path.size() - n)) == extension;
}

// Every reader keeps the collection's pixel limit before it allocates; this
// holds it for whatever reader a picture came through.
void checkSize(const std::string& path, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) throw InputError(path + ": empty picture");
    if (uint64_t(width) * uint64_t(height) > kPicturePixelsAtMost)
        throw InputError(path + ": " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels is too large (at most " + std::to_string(kPicturePixelsAtMost) + " pixels)");
}

InputPicture readHighDynamicRange(const std::string& path, const std::function<void(int, int)>& formCheck) {
    InputPicture in;
    in.highDynamicRange = true;
    try {
        hdr::HdrPicture read = hdr::readHdrPicture(path, formCheck);
        in.image = std::move(read.image);
        in.clearedPixels = read.clearedPixels;
        in.negatives = read.negatives;
    } catch (const hdr::Error& error) {
        throw InputError(path + ": " + error.what());
    } catch (const std::bad_alloc&) {
        throw InputError(path + ": picture too large");
    }
    checkSize(path, in.image.width, in.image.height);
    return in;
}

} // namespace

picture::FloatImage& InputPicture::floats() {
    if (eightBit.pixels) {
        image = floatImageOf(eightBit);
        eightBit = {};
    }
    return image;
}

bool isHighDynamicRangeFile(const std::string& path) {
    if (hasExtension(path, ".hdr") || hasExtension(path, ".exr")) return true;
    std::FILE* file = openRegularFile(path.c_str());
    if (!file) return false;
    unsigned char magic[4] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    return hdr::hdrKindOf(magic, got) != hdr::HdrKind::Neither;
}

std::unique_ptr<picture::JpegRowStream> openStreamedJpeg(const std::string& path) {
    if (!hasExtension(path, ".jpg") || fileKind(path.c_str()) != FileKind::Regular || isHighDynamicRangeFile(path))
        return nullptr;
    std::unique_ptr<picture::JpegRowStream> stream = picture::JpegRowStream::open(path);
    if (stream) checkSize(path, stream->width(), stream->height());
    return stream;
}

InputPicture readInputPicture(const std::string& path,
                              const std::function<std::optional<int>(int width, int height)>& panoramaFaces,
                              const std::function<void(int width, int height)>& formCheck) {
    if (fileKind(path.c_str()) != FileKind::Regular) throw InputError(path + ": " + fileKindReason(path.c_str()));
    if (isHighDynamicRangeFile(path)) return readHighDynamicRange(path, formCheck);
    if (hasExtension(path, ".jpg")) {
        // Told the size before any row is decoded, the caller may make
        // ready what it needs meanwhile.
        const auto sizeKnown = [&](int width, int height) -> picture::RowWork {
            if (panoramaFaces) panoramaFaces(width, height);
            return {};
        };
        if (std::optional<EightBitImage> banded = picture::decodeJpegInBands(path, 0, sizeKnown)) {
            checkSize(path, banded->width, banded->height);
            InputPicture in;
            in.eightBit = std::move(*banded);
            return in;
        }
    }
    TexturePicture image;
    try {
        if (!image.LoadFromImageFile(path))
            throw InputError(path + ": " + (image.Refusal.empty() ? "not a picture" : image.Refusal));
    } catch (const TextureError& error) {
        throw InputError(path + ": " + error.what());
    } catch (const std::bad_alloc&) {
        throw InputError(path + ": picture too large");
    }
    if (!image.Pixels) throw InputError(path + ": empty picture");
    checkSize(path, image.Width, image.Height);
    InputPicture in;
    in.eightBit.width = image.Width;
    in.eightBit.height = image.Height;
    in.eightBit.pixels = std::move(image.Pixels);
    return in;
}

} // namespace cubemap
