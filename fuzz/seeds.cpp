// fuzz_seeds DIR: writes small pictures of every kind our tools make into
// DIR/jpg, DIR/png, DIR/bmp and DIR/tga, Radiance pictures into DIR/hdr and
// OpenEXR pictures into DIR/exr,
// the start of the fuzz corpora.
#include "hdr.h"
#include "picture.h"
#include "sky.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Gradients with a checker on top, so every channel and row differs.
picture::Picture pattern(int width, int height) {
    picture::Picture pic(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int check = ((x / 4 + y / 4) % 2) * 64;
            pic.set(x, y, static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height),
                    static_cast<uint8_t>(128 + check - (x + y) % 64));
        }
    return pic;
}

struct Size {
    int width, height;
};

constexpr Size kSizes[] = {{1, 1}, {3, 2}, {5, 3}, {16, 16}, {33, 17}, {64, 48}};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    for (const char* kind : {"jpg", "png", "bmp", "tga", "hdr", "exr"}) std::filesystem::create_directories(dir / kind);
    try {
        for (const Size& size : kSizes) {
            const picture::Picture pic = pattern(size.width, size.height);
            const std::string stem = std::to_string(size.width) + "x" + std::to_string(size.height);
            const auto path = [&](const char* kind, const std::string& name) {
                return (dir / kind / (stem + name + "." + kind)).string();
            };
            picture::writeJpeg(path("jpg", ""), pic);
            picture::writeJpeg(path("jpg", "-q20"), pic, 20);
            picture::writeJpeg(path("jpg", "-grey"), pic, 90, true);
            picture::writePng(path("png", ""), pic);
            picture::writeBmp(path("bmp", "-24"), pic, 24);
            picture::writeBmp(path("bmp", "-32"), pic, 32);
            picture::writeTga(path("tga", "-24"), pic, 24);
            picture::writeTga(path("tga", "-32"), pic, 32);
            const picture::FloatImage sky = hdr::sunnySky(size.width, size.height);
            hdr::writeRgbe(path("hdr", ""), sky);
            hdr::writeRgbe(path("hdr", "-flat"), sky, hdr::RgbeLayout::Flat);
            hdr::writeExr(path("exr", ""), sky);
        }
        // Wider and taller than photoplane's fixed 256 x 256 buffer.
        picture::writeJpeg((dir / "jpg" / "300x260-q20.jpg").string(), pattern(300, 260), 20);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
