// Pictures for our own tools: sample-data generators, converters, fixtures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/picture_error.h"

namespace picture {

// An RGB picture, top row first, three bytes a pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    Picture() = default;
    Picture(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {}

    uint8_t* at(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = at(x, y);
        p[0] = r, p[1] = g, p[2] = b;
    }
};

// JPEG or PNG, told apart by their first bytes (picture_formats.h), whatever
// the name says; anything else is an Error of kind Unknown.
Picture readPicture(const std::string& path);

void writeJpeg(const std::string& path, const Picture& pic, int quality = 95, bool greyscale = false);
void writePng(const std::string& path, const Picture& pic);
// Raw RGB, no header, first row of the file = bottom row of the picture.
void writeRaw(const std::string& path, const Picture& pic);
// Uncompressed, bottom-up; bits 24 or 32 (the fourth byte written as 255).
void writeBmp(const std::string& path, const Picture& pic, int bits = 24);
// Uncompressed true colour (type 2), bottom-left origin; bits 24 or 32.
void writeTga(const std::string& path, const Picture& pic, int bits = 24);

// The writer chosen by the path's extension (.jpg, .png, .bmp or .tga, any
// letter case), with that writer's defaults; throws Error for any other.
void writeByExtension(const std::string& path, const Picture& pic, int jpegQuality = 95);

// Bilinear resampling to width x height.
Picture scaled(const Picture& pic, int width, int height);

// Whether a picture of width x height pixels may be made or read: at most
// 2^26 pixels, the collection's one limit (picture_limits.h).
bool sizeAllowed(int width, int height);

// A tool's number argument: decimal digits (a leading minus allowed) and
// nothing else, from low to high. "12x", " 12", "+12" and "" are refused.
std::optional<int> parseInt(std::string_view text, int low, int high);

} // namespace picture
