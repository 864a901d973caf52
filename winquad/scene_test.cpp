// The picture's texture, made on a real OpenGL context and read back.
#include "scene.h"

#include "gl_test_context.h"
#include "picture.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

int missingReports = 0;

struct Texel {
    int r, g, b;
};

// Four quarters under a white band along the top, as the sample tool draws them.
picture::Picture quarters(int width, int height) {
    picture::Picture pic(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2, top = y < height / 2;
            if (y < height / 8)
                pic.set(x, y, 250, 250, 250);
            else if (top)
                left ? pic.set(x, y, 200, 30, 30) : pic.set(x, y, 30, 160, 60);
            else
                left ? pic.set(x, y, 40, 60, 200) : pic.set(x, y, 230, 200, 40);
        }
    return pic;
}

class JpegTexture : public GlContext {
protected:
    std::string write(const picture::Picture& pic) {
        const auto path = std::filesystem::temp_directory_path() /
                          ("winquad-scene-test-" + std::to_string(::getpid()) + ".jpg");
        picture::writeJpeg(path.string(), pic, 100);
        files.push_back(path);
        return path.string();
    }
    void TearDown() override {
        for (const auto& f : files) std::filesystem::remove(f);
        GlContext::TearDown();
    }
    std::vector<std::filesystem::path> files;
};

void expectNear(Texel seen, Texel want, const char* where) {
    EXPECT_NEAR(seen.r, want.r, 6) << where;
    EXPECT_NEAR(seen.g, want.g, 6) << where;
    EXPECT_NEAR(seen.b, want.b, 6) << where;
}

} // namespace

void reportMissingPicture() { ++missingReports; }

TEST_F(JpegTexture, NullPathLeavesTheSlotAlone) {
    GLuint names[2] = {0, 4242};
    createJpegTexture(names, nullptr, 1);
    EXPECT_EQ(names[0], 0u);
    EXPECT_EQ(names[1], 4242u);
}

TEST_F(JpegTexture, MissingFileIsReportedAndGivesNothing) {
    missingReports = 0;
    EXPECT_EQ(loadJpegImage("/nonexistent/data/texture/image2.jpg"), nullptr);
    EXPECT_EQ(missingReports, 1);
}

// 301 pixels make rows of 903 bytes: read with an alignment of 4 they would
// drift by a byte a row and run past the end of the picture.
TEST_F(JpegTexture, RowsNotAMultipleOfFourUploadUprightAndTheAlignmentIsKept) {
    const std::string path = write(quarters(301, 200));
    GLuint names[1] = {0};
    createJpegTexture(names, path.c_str(), 0);
    ASSERT_NE(names[0], 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    GLint bound = 0, alignment = 0, minFilter = 0, magFilter = 0, width = 0, height = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(bound, static_cast<GLint>(names[0]));
    EXPECT_EQ(alignment, 4);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(magFilter, GL_LINEAR);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    EXPECT_EQ(width & (width - 1), 0) << "a power of two";
    EXPECT_EQ(height & (height - 1), 0) << "a power of two";

    std::vector<unsigned char> texels(static_cast<std::size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    // Texture row t = 0 is the picture's bottom row.
    auto at = [&](double s, double t) {
        const std::size_t i =
            (static_cast<std::size_t>(t * height) * width + static_cast<std::size_t>(s * width)) * 3;
        return Texel{texels[i], texels[i + 1], texels[i + 2]};
    };
    expectNear(at(0.25, 0.97), {250, 250, 250}, "band, left");
    expectNear(at(0.75, 0.97), {250, 250, 250}, "band, right");
    expectNear(at(0.25, 0.7), {200, 30, 30}, "top left");
    expectNear(at(0.75, 0.7), {30, 160, 60}, "top right");
    expectNear(at(0.25, 0.25), {40, 60, 200}, "bottom left");
    expectNear(at(0.75, 0.25), {230, 200, 40}, "bottom right");
    expectNear(at(0.9, 0.02), {230, 200, 40}, "last row, right");
}

TEST_F(JpegTexture, EachCreationMakesANewTexture) {
    const std::string path = write(quarters(64, 32));
    GLuint names[1] = {0};
    createJpegTexture(names, path.c_str(), 0);
    const GLuint first = names[0];
    createJpegTexture(names, path.c_str(), 0);
    EXPECT_NE(first, 0u);
    EXPECT_NE(names[0], first);
}
