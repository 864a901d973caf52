// Writes and reads cube files for the end-to-end tests, so that readers of
// others (ktx-parse, oiiotool) can be held against what we meant to write.
//   cube_file_probe write OUT FORMAT [--dds] [--zstd N] [--faces 6|1] [--size N] [--mips]
//                   [--key KEY=VALUE]... [--expect DIR]
//     FORMAT: rgba8, rgba16f, rgb9e5 or rg16f. The faces are a fixed pattern;
//     --expect DIR writes each level's faces as the cube holds them,
//     DIR/LEVEL_FACE.rgb (8-bit RGB) or .f32 (little-endian float RGB).
//   cube_file_probe read FILE [--dump DIR]
//     prints "levels L faces F size W x H 8-bit|float", --dump as --expect.
// Exit status 1 with a message on any error.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "cubemap/cube_file.h"

using namespace cubemap;

namespace {

// Light that spans dark to bright (and past the largest half) and says
// where it is: face, column, row.
float lightAt(int face, int x, int y, int c, int size) {
    const double u = (x + 0.5) / size, v = (y + 0.5) / size;
    const double base = c == 0 ? u : c == 1 ? v : (face + 1) / 6.0;
    return float(std::pow(2.0, 24 * base - 10) * (1 + 0.1 * ((x * 7 + y * 3 + face) % 5)));
}

CubeLevels pattern(bool eightBit, int faces, int size) {
    CubeLevels cube;
    if (eightBit) {
        auto& level = cube.eightBit.emplace_back();
        for (int f = 0; f < faces; ++f) {
            picture::Picture& p = level.emplace_back(size, size);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    p.set(x, y, uint8_t(x * 255 / std::max(1, size - 1)), uint8_t(y * 255 / std::max(1, size - 1)),
                          uint8_t(f * 51 ^ (x + y) % 7));
        }
    } else {
        auto& level = cube.linear.emplace_back();
        for (int f = 0; f < faces; ++f) {
            picture::FloatImage& p = level.emplace_back(size, size);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    for (int c = 0; c < 3; ++c) p.at(x, y)[c] = lightAt(f, x, y, c, size);
        }
    }
    return cube;
}

void dump(const CubeLevels& cube, const std::string& folder) {
    for (int l = 0; l < cube.levels(); ++l)
        for (int f = 0; f < cube.faces(); ++f) {
            const std::string path = folder + "/" + std::to_string(l) + "_" + std::to_string(f) +
                                     (cube.highDynamicRange() ? ".f32" : ".rgb");
            std::FILE* out = std::fopen(path.c_str(), "wb");
            if (!out) throw picture::Error("cannot write " + path);
            if (cube.highDynamicRange())
                std::fwrite(cube.linear[l][f].rgb.data(), 4, cube.linear[l][f].rgb.size(), out);
            else
                std::fwrite(cube.eightBit[l][f].rgb.data(), 1, cube.eightBit[l][f].rgb.size(), out);
            if (std::fclose(out) != 0) throw picture::Error("cannot write " + path);
        }
}

int usage() {
    std::fprintf(stderr, "usage: cube_file_probe write OUT FORMAT [options] | read FILE [--dump DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1], path = argv[2];
    try {
        if (command == "read") {
            const CubeLevels cube = readCubeFile(path);
            std::printf("levels %d faces %d size %d x %d %s\n", cube.levels(), cube.faces(), cube.size(), cube.height(),
                        cube.highDynamicRange() ? "float" : "8-bit");
            if (argc == 5 && std::strcmp(argv[3], "--dump") == 0) dump(cube, argv[4]);
            return 0;
        }
        if (command != "write" || argc < 4) return usage();
        const std::string format = argv[3];
        CubeFileOptions options;
        if (format == "rgba8")
            options.format = TexelFormat::Rgba8Srgb;
        else if (format == "rgba16f")
            options.format = TexelFormat::Rgba16Float;
        else if (format == "rgb9e5")
            options.format = TexelFormat::Rgb9e5Float;
        else if (format == "rg16f")
            options.format = TexelFormat::Rg16Float;
        else
            return usage();
        bool dds = false, mips = false;
        int faces = 6, size = 8;
        std::string expect;
        for (int i = 4; i < argc; ++i) {
            const std::string a = argv[i];
            const bool more = i + 1 < argc;
            if (a == "--dds")
                dds = true;
            else if (a == "--mips")
                mips = true;
            else if (a == "--zstd" && more)
                options.zstdLevel = std::atoi(argv[++i]);
            else if (a == "--faces" && more)
                faces = std::atoi(argv[++i]);
            else if (a == "--size" && more)
                size = std::atoi(argv[++i]);
            else if (a == "--expect" && more)
                expect = argv[++i];
            else if (a == "--key" && more) {
                const std::string kv = argv[++i];
                const std::size_t eq = kv.find('=');
                if (eq == std::string::npos) return usage();
                options.keyValues.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
            } else
                return usage();
        }
        if (size < 1 || size > 4096 || (faces != 1 && faces != 6)) return usage();
        CubeLevels cube = pattern(options.format == TexelFormat::Rgba8Srgb, faces, size);
        if (mips) addMipLevels(cube);
        writeFileAtomically(path, [&](std::FILE* out) { dds ? writeDds(out, cube, options) : writeKtx2(out, cube, options); });
        if (!expect.empty()) dump(cube, expect);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cube_file_probe: %s\n", e.what());
        return 1;
    }
}
