/*
 * Turns a picture's amount of compressed data into a pixel allowance, and a pixel count back into
 * the data it needs. Both directions use the same three constants and must stay in step, so that a
 * picture with exactly the needed bytes is accepted.
 */
#include "picture_limits.h"

#include <algorithm>
#include <limits>

uint64_t mostPicturePixels(uint64_t dataBytes) {
    // Capping dataBytes first keeps the product at 2^34 or below, so it cannot overflow. 100000
    // bytes give 25600000 pixels; 1000 bytes give 256000, which the next line raises to 16777216.
    const uint64_t byData = kPicturePixelsPerDataByte * std::min(dataBytes, kPicturePixelsAtMost);
    return std::min(kPicturePixelsAtMost, std::max(kPicturePixelsAlways, byData));
}

uint64_t pictureDataNeeded(uint64_t width, uint64_t height) {
    const uint64_t pixels = width * height; // both below 2^32: no overflow
    if (pixels <= kPicturePixelsAlways) return 0;
    if (pixels > kPicturePixelsAtMost) return std::numeric_limits<uint64_t>::max();
    // Rounds up: 16777217 pixels need 65537 bytes, as 65536 bytes allow just 16777216.
    return (pixels + kPicturePixelsPerDataByte - 1) / kPicturePixelsPerDataByte;
}

// Width and height must each be below 2^32 here too, or their product could wrap round and pass.
std::string pictureTooLarge(uint64_t width, uint64_t height, uint64_t dataBytes) {
    const uint64_t most = mostPicturePixels(dataBytes);
    if (width * height <= most) return "";
    return std::to_string(width) + " x " + std::to_string(height) + " pixels is too large (at most " +
           std::to_string(most) + " pixels for " + std::to_string(dataBytes) + " bytes of picture data)";
}
