// fuzz_seeds DIR: writes small pictures of every kind our tools make into
// DIR/jpg, DIR/png, DIR/bmp and DIR/tga, Radiance pictures into DIR/hdr and
// OpenEXR pictures into DIR/exr, KTX2 and DDS cube maps and tables into
// DIR/cube, the start of the fuzz corpora.
#include "cubemap/cube_file.h"
#include "pictures/hdr.h"
#include "pictures/picture.h"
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
            // Squares of 4 x 4 pixels alternate between 0 and 64: (3, 0) gives 0, (4, 0) gives 64,
            // (4, 4) gives 0 again.
            const int check = ((x / 4 + y / 4) % 2) * 64;
            // The ramps stop short of 255, as x stays below width: a width of 3 gives 0, 85, 170.
            // Blue runs from 128 + 0 - 63 = 65 to 128 + 64 - 0 = 192, so no cast here wraps.
            pic.set(x, y, static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height),
                    static_cast<uint8_t>(128 + check - (x + y) % 64));
        }
    return pic;
}

struct Size {
    int width, height;
};

// From a single pixel up, with odd sides among them: 3 pixels of 3 bytes make a 9-byte row, which
// BMP pads to 12, and 33 x 17 runs one pixel past JPEG's 8 x 8 blocks both ways.
constexpr Size kSizes[] = {{1, 1}, {3, 2}, {5, 3}, {16, 16}, {33, 17}, {64, 48}};

// Every format with and without zstd and levels, cubes and tables.
void writeCubeSeeds(const std::filesystem::path& dir) {
    using namespace cubemap;
    // Six faces make a cube, one a table. The dds flag alone picks the writer, so it must agree
    // with the extension in name.
    struct Seed {
        const char* name;
        TexelFormat format;
        int zstd, faces, size;
        bool mips, dds;
    } seeds[] = {
        {"rgba8.ktx2", TexelFormat::Rgba8Srgb, 0, 6, 4, true, false},
        {"rgba8-zstd.ktx2", TexelFormat::Rgba8Srgb, 3, 6, 4, true, false},
        {"rgba8-table.ktx2", TexelFormat::Rgba8Srgb, 0, 1, 5, false, false},
        {"half.ktx2", TexelFormat::Rgba16Float, 0, 6, 2, true, false},
        {"half-zstd.ktx2", TexelFormat::Rgba16Float, 1, 6, 4, false, false},
        {"rgb9e5.ktx2", TexelFormat::Rgb9e5Float, 0, 6, 2, true, false},
        {"rg16.ktx2", TexelFormat::Rg16Float, 0, 1, 4, true, false},
        {"rgba8.dds", TexelFormat::Rgba8Srgb, 0, 6, 4, true, true},
        {"rgba8-table.dds", TexelFormat::Rgba8Srgb, 0, 1, 3, true, true},
        {"half.dds", TexelFormat::Rgba16Float, 0, 6, 2, true, true},
    };
    for (const Seed& seed : seeds) {
        CubeLevels cube;
        // Decides which of the cube's two stores is filled: 8-bit pictures for Rgba8Srgb, float
        // images for the other formats.
        const bool eightBit = seed.format == TexelFormat::Rgba8Srgb;
        const picture::Picture face = pattern(seed.size, seed.size);
        for (int f = 0; f < seed.faces; ++f) {
            if (eightBit) {
                // Index 0 is the full-size level and holds the faces side by side. From the second
                // face on the resize changes nothing, so the faces already pushed stay.
                cube.eightBit.resize(1);
                cube.eightBit[0].push_back(face);
            } else {
                cube.linear.resize(1);
                cube.linear[0].push_back(hdr::sunnySky(seed.size, seed.size));
            }
        }
        // Comes after the face loop, so that every face is in level 0 before smaller levels are
        // added.
        if (seed.mips) addMipLevels(cube);
        CubeFileOptions options;
        options.format = seed.format, options.zstdLevel = seed.zstd;
        const std::string path = (dir / seed.name).string();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) throw picture::Error("cannot write " + path);
        seed.dds ? writeDds(out, cube, options) : writeKtx2(out, cube, options);
        std::fclose(out);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    // Makes DIR as well when it is missing, and accepts folders that exist, so a second run into
    // the same DIR works.
    for (const char* kind : {"jpg", "png", "bmp", "tga", "hdr", "exr", "cube"})
        std::filesystem::create_directories(dir / kind);
    try {
        for (const Size& size : kSizes) {
            const picture::Picture pic = pattern(size.width, size.height);
            const std::string stem = std::to_string(size.width) + "x" + std::to_string(size.height);
            // The kind serves as both folder and extension: size 3 x 2 with "jpg" and "-q20" gives
            // DIR/jpg/3x2-q20.jpg. The name part keeps variants of one size from overwriting each
            // other.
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
            // One sky goes to all three float files, so they differ in encoding and not in
            // content.
            const picture::FloatImage sky = hdr::sunnySky(size.width, size.height);
            hdr::writeRgbe(path("hdr", ""), sky);
            hdr::writeRgbe(path("hdr", "-flat"), sky, hdr::RgbeLayout::Flat);
            hdr::writeExr(path("exr", ""), sky);
        }
        // Outside the size loop, since the cube seeds bring their own sizes.
        writeCubeSeeds(dir / "cube");
        // Wider and taller than photoplane's fixed 256 x 256 buffer.
        picture::writeJpeg((dir / "jpg" / "300x260-q20.jpg").string(), pattern(300, 260), 20);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        // 1 means a seed failed to be written, 2 above a wrong command line; seeds written before
        // the failure stay in DIR.
        return 1;
    }
    return 0;
}
