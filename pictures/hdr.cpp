/*
 * Opens a high-dynamic-range picture, has its format's float reader decode it, then zeroes the
 * values that cannot be light before the caller gets it. A format without a float reader is
 * refused before any decoding. The helpers in detail open the file, grow a pixel buffer and make
 * text fit for a message.
 */
#include "pictures/hdr.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "pictures/picture_formats.h"
#include "pictures/reading.h"
#include "regular_file.h"

namespace hdr {

namespace detail {

File openPicture(const std::string& path) {
    File file(openRegularFile(path.c_str()));
    if (!file) {
        const std::string why = fileKindReason(path.c_str());
        throw Error(why.empty() ? std::string("cannot be opened: ") + std::strerror(errno) : why,
                    picture::ErrorKind::Open);
    }
    return file;
}

void appendPixels(picture::FloatImage& image, const float* values, std::size_t count, std::size_t total) {
    auto& rgb = image.rgb;
    // Doubling keeps repeated appends cheap, and total caps the spare room: with 600 values held
    // in a full buffer, 300 more and a total of 1000, it reserves 1000, not 1200.
    if (rgb.capacity() < rgb.size() + count)
        rgb.reserve(std::min(total, std::max(2 * rgb.capacity(), rgb.size() + count)));
    rgb.insert(rgb.end(), values, values + count);
}

std::string shownText(std::string_view text, bool quoted) {
    constexpr std::size_t kLongest = 40;
    // Bytes from 0x80 up fail whether char is signed or not.
    const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (printable && text.size() <= kLongest) {
        std::string out(quoted ? "\"" : "");
        out.append(text);
        if (quoted) out.push_back('"');
        return out;
    }
    std::string out(1, '(');
    out += std::to_string(text.size());
    out += printable ? " bytes of text)" : " bytes, not printable text)";
    return out;
}

} // namespace detail

HdrPicture readHdrPicture(const std::string& path, const SizeCheck& accept) {
    const detail::File file = detail::openPicture(path);
    const picture::PictureFormat* format = picture::formatOf(file.get(), path);
    if (!format || !format->readFloats) throw Error("neither a Radiance (.hdr) nor an OpenEXR (.exr) picture");
    HdrPicture result;
    result.image = format->readFloats(file.get(), path, accept);
    result.clearedPixels = clearInvalid(result.image, &result.negatives);
    return result;
}

std::size_t clearInvalid(picture::FloatImage& image, NegativeValues* negatives) {
    std::size_t cleared = 0, nonFinite = 0;
    NegativeValues found;
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
        bool bad = false, infinite = false;
        float lowest = 0;
        for (float* v = &image.rgb[i]; v != &image.rgb[i] + 3; ++v) {
            if (!std::isfinite(*v)) infinite = true;
            if (*v < 0) lowest = std::min(lowest, *v);
            // NaN fails every comparison, so the negated test catches it along with negatives;
            // +infinity passes that test and needs isfinite. -0.0 is kept.
            if (!(*v >= 0) || !std::isfinite(*v)) *v = 0, bad = true;
        }
        cleared += bad;
        nonFinite += infinite;
        // A pixel of -0.5, 1, NaN counts as cleared but not here.
        if (bad && !infinite && lowest < 0) ++found.pixels, found.lowest = std::min(found.lowest, lowest);
    }
    if (negatives) *negatives = found;
    if (!image.rgb.empty() && nonFinite == image.rgb.size() / 3) throw Error("every pixel holds a NaN or an infinity");
    return cleared;
}

} // namespace hdr
