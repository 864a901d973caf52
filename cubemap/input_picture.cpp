/*
 * Reads one picture file into an InputPicture, which holds either linear floats or 8-bit pixels,
 * and turns the readers' errors into InputError. The format is found from the content first and
 * the name second; readInputPicture then picks the float reader, the banded JPEG decoder or the
 * plain reader, the last also taking over what the banded one declines. openStreamedJpeg is the
 * other way in, for a caller that works on rows during decoding; when it returns null, the file is
 * left to readInputPicture. 8-bit pixels stay as read until floats() is called.
 */
#include "cubemap/input_picture.h"

#include <new>

#include "ascii_case.h"
#include "cubemap/cube_file.h"
#include "cubemap/skybox_names.h"
#include "pictures/texture_picture.h"
#include "pictures/hdr.h"
#include "pictures/picture_formats.h"
#include "pictures/jpeg_bands.h"
#include "picture_limits.h"
#include "regular_file.h"

namespace cubemap {
namespace {

// Every reader keeps the collection's pixel limit before it allocates; this
// holds it for whatever reader a picture came through.
void checkSize(const std::string& path, int64_t width, int64_t height) {
    // The signs are tested before the casts below, which would turn a negative size into a huge
    // one.
    if (width <= 0 || height <= 0) throw InputError(path + ": empty picture");
    if (uint64_t(width) * uint64_t(height) > kPicturePixelsAtMost)
        throw InputError(path + ": " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels is too large (at most " + std::to_string(kPicturePixelsAtMost) + " pixels)");
}

// The format of the content, else the one the name gives, whose reader then
// says why the file is refused.
const picture::PictureFormat* formatToRead(const std::string& path) {
    // A PNG named .jpg is thus read as PNG. The result is null when neither content nor name is
    // known, and picture::Error can come out of here, so callers catch it.
    const picture::PictureFormat* format = picture::formatOfFile(path);
    return format ? format : picture::formatByExtension(path);
}

// An InputError thrown by formCheck matches neither catch below and reaches the caller with its
// words unchanged.
InputPicture readHighDynamicRange(const std::string& path, const std::function<void(int, int)>& formCheck) {
    InputPicture in;
    in.highDynamicRange = true;
    try {
        hdr::HdrPicture read = hdr::readHdrPicture(path, formCheck);
        in.image = std::move(read.image);
        in.clearedPixels = read.clearedPixels;
        in.negatives = read.negatives;
    } catch (const picture::Error& error) {
        throw InputError(path + ": " + error.what());
    } catch (const std::bad_alloc&) {
        throw InputError(path + ": picture too large");
    }
    checkSize(path, in.image.width, in.image.height);
    return in;
}

} // namespace

picture::FloatImage& InputPicture::floats() {
    // Non-null pixels mean the conversion is still due. Clearing eightBit afterwards frees them,
    // makes width() and height() answer from image, and lets later calls return the same floats.
    // High-dynamic-range pictures have no 8-bit pixels and skip this.
    if (eightBit.pixels) {
        image = floatImageOf(eightBit);
        eightBit = {};
    }
    return image;
}

bool isHighDynamicRangeFile(const std::string& path) {
    const picture::PictureFormat* format = nullptr;
    try {
        format = formatToRead(path);
    } catch (const picture::Error&) {
        format = picture::formatByExtension(path); // unreadable: the name alone
    }
    // Having a float reader is what marks a format as high dynamic range; an unknown format counts
    // as not.
    return format && format->readFloats;
}

bool isInputPictureFile(const std::string& path) {
    // Finds whichever of dot and slash comes last: a slash means that the file name itself has no
    // extension.
    const size_t dot = path.find_last_of("./");
    if (dot != std::string::npos && path[dot] == '.') {
        const std::string extension = zenivo::AsciiLowerCase(path.substr(dot));
        // Settled by the name alone, without opening the file; "PANO.Png" is compared as ".png".
        if (IsFaceExtensionNoCase(extension) || extension == ".ktx2" || extension == ".dds") return true;
    }
    return isHighDynamicRangeFile(path) || isCubeFile(path);
}

std::unique_ptr<picture::JpegRowStream> openStreamedJpeg(const std::string& path) {
    // Tested before the content is looked at, since opening something like a pipe could block.
    if (fileKind(path.c_str()) != FileKind::Regular) return nullptr;
    const picture::PictureFormat* format = nullptr;
    try {
        format = formatToRead(path);
    } catch (const picture::Error&) {
        return nullptr; // the plain reading says why
    }
    if (!format || format->id != picture::Format::Jpeg) return nullptr;
    std::unique_ptr<picture::JpegRowStream> stream = picture::JpegRowStream::open(path);
    // Too large a picture throws instead of returning null: falling back to the other reader would
    // not help it.
    if (stream) checkSize(path, stream->width(), stream->height());
    return stream;
}

InputPicture readInputPicture(const std::string& path,
                              const std::function<std::optional<int>(int width, int height)>& panoramaFaces,
                              const std::function<void(int width, int height)>& formCheck) {
    if (fileKind(path.c_str()) != FileKind::Regular) throw InputError(path + ": " + fileKindReason(path.c_str()));
    const picture::PictureFormat* format = nullptr;
    try {
        format = formatToRead(path);
    } catch (const picture::Error& error) {
        throw InputError(error.what());
    }
    // Only this branch uses formCheck; the 8-bit readers below are never given it.
    if (format && format->readFloats) return readHighDynamicRange(path, formCheck);
    if (format && format->id == picture::Format::Jpeg) {
        // Told the size before any row is decoded, the caller may make
        // ready what it needs meanwhile.
        const auto sizeKnown = [&](int width, int height) -> picture::RowWork {
            // Called for what the caller starts in it; the value it returns is dropped.
            if (panoramaFaces) panoramaFaces(width, height);
            return {};
        };
        // An empty result is no refusal: the file goes on to the plain reader, which decides
        // between pixels and an error. panoramaFaces may have been told the size by then.
        if (std::optional<EightBitImage> banded = picture::decodeJpegInBands(path, 0, sizeKnown)) {
            checkSize(path, banded->width, banded->height);
            InputPicture in;
            in.eightBit = std::move(*banded);
            return in;
        }
    }
    TexturePicture image;
    try {
        // The InputError thrown here passes both catches below, so the path is not put in front
        // twice.
        if (!image.LoadPictureFile(path))
            throw InputError(path + ": " + (image.Refusal.empty() ? "not a picture" : image.Refusal));
    } catch (const picture::Error& error) {
        throw InputError(path + ": " + error.what());
    } catch (const std::bad_alloc&) {
        throw InputError(path + ": picture too large");
    }
    // An InputPicture with null pixels would look already converted to floats(), so none is
    // returned from here.
    if (!image.Pixels) throw InputError(path + ": empty picture");
    checkSize(path, image.Width, image.Height);
    InputPicture in;
    in.eightBit.width = image.Width;
    in.eightBit.height = image.Height;
    in.eightBit.pixels = std::move(image.Pixels);
    return in;
}

} // namespace cubemap
