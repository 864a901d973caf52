#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cubemap/cube_file.h"
#include "pictures/half_float.h"

namespace cubemap {
namespace {

using picture::FloatImage;
using picture::Picture;

// Faces whose every byte says where it is.
CubeLevels eightBitCube(int size, int faces) {
    CubeLevels cube;
    auto& level = cube.eightBit.emplace_back();
    for (int f = 0; f < faces; ++f) {
        Picture& p = level.emplace_back(size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                p.set(x, y, uint8_t(x * 7 + f * 40), uint8_t(y * 5 + 3), uint8_t((x ^ y) + f));
    }
    return cube;
}

CubeLevels floatCube(int size, int faces) {
    CubeLevels cube;
    auto& level = cube.linear.emplace_back();
    for (int f = 0; f < faces; ++f) {
        FloatImage& p = level.emplace_back(size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                for (int c = 0; c < 3; ++c) p.at(x, y)[c] = float((x + 1) * (y + 2) * (c + 1) * (f + 1)) / 37.0f;
    }
    return cube;
}

std::vector<unsigned char> written(const CubeLevels& cube, const CubeFileOptions& options, bool dds) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    if (dds)
        writeDds(file.get(), cube, options);
    else
        writeKtx2(file.get(), cube, options);
    std::rewind(file.get());
    std::vector<unsigned char> bytes;
    for (int c; (c = std::fgetc(file.get())) != EOF;) bytes.push_back(uint8_t(c));
    return bytes;
}

TEST(CubeFile, EightBitCubesComeBackByteForByte) {
    for (bool dds : {false, true})
        for (int zstd : {0, 3}) {
            if (dds && zstd) continue;
            for (int faces : {6, 1}) {
                CubeLevels cube = eightBitCube(8, faces);
                addMipLevels(cube);
                ASSERT_EQ(cube.levels(), 4);
                CubeFileOptions options;
                options.zstdLevel = zstd;
                const CubeLevels back = readCubeBytes(written(cube, options, dds), "test");
                ASSERT_EQ(back.levels(), cube.levels());
                ASSERT_EQ(back.faces(), faces);
                for (int l = 0; l < cube.levels(); ++l)
                    for (int f = 0; f < faces; ++f)
                        EXPECT_EQ(back.eightBit[l][f].rgb, cube.eightBit[l][f].rgb) << dds << zstd << l << f;
            }
        }
}

TEST(CubeFile, FloatCubesComeBackAsTheirHalves) {
    for (bool dds : {false, true}) {
        CubeLevels cube = floatCube(4, 6);
        addMipLevels(cube);
        CubeFileOptions options;
        options.format = TexelFormat::Rgba16Float;
        const CubeLevels back = readCubeBytes(written(cube, options, dds), "test");
        ASSERT_EQ(back.levels(), 3);
        for (int l = 0; l < 3; ++l)
            for (int f = 0; f < 6; ++f)
                for (std::size_t i = 0; i < cube.linear[l][f].rgb.size(); ++i)
                    EXPECT_EQ(back.linear[l][f].rgb[i],
                              picture::floatFromHalf(picture::radianceHalf(cube.linear[l][f].rgb[i])));
    }
}

} // namespace
} // namespace cubemap
