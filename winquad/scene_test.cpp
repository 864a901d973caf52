// The picture's texture, made on a real OpenGL context and read back.
#include "scene.h"

#include "gl_test_context.h"
#include "quad_sample.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Shared by the tests of this process, so a test that checks it sets it to 0 first.
int missingReports = 0;

struct Texel {
    int r, g, b;
};

class JpegTexture : public GlContext {
protected:
    // The process id keeps test runs side by side apart. Within one process the name is the same
    // each time, so a second write replaces the first picture.
    std::string write(const picture::Picture& pic) {
        const auto path =
            std::filesystem::temp_directory_path() / ("winquad-scene-test-" + std::to_string(::getpid()) + ".jpg");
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

} // namespace

// Stands in for the program's message box, which would wait for a user; loadJpegImage calls it
// when the file does not open.
void reportMissingPicture() { ++missingReports; }

TEST_F(JpegTexture, NullPathLeavesTheSlotAlone) {
    // 4242 is just a marker: the null path returns before glGenTextures could overwrite it.
    GLuint names[2] = {0, 4242};
    createJpegTexture(names, nullptr, 1);
    EXPECT_EQ(names[0], 0u);
    EXPECT_EQ(names[1], 4242u);
}

TEST_F(JpegTexture, MissingFileIsReportedAndGivesNothing) {
    missingReports = 0;
    // Tested on loadJpegImage because createJpegTexture would call std::exit and end the test
    // program.
    EXPECT_EQ(loadJpegImage("/nonexistent/data/texture/image2.jpg"), nullptr);
    EXPECT_EQ(missingReports, 1);
}

// 301 pixels make rows of 903 bytes: read with an alignment of 4 they would
// drift by a byte a row and run past the end of the picture.
TEST_F(JpegTexture, RowsNotAMultipleOfFourUploadUprightAndTheAlignmentIsKept) {
    const std::string path = write(quadsample::draw(301, 200, 0));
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
    // 4 is GL's initial value, so this shows that the 1 set for the upload was undone.
    EXPECT_EQ(alignment, 4);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(magFilter, GL_LINEAR);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    // n & (n - 1) clears the lowest set bit: 256 & 255 is 0, but 301 & 300 is 300. Zero would pass
    // too, hence the size checks before.
    EXPECT_EQ(width & (width - 1), 0) << "a power of two";
    EXPECT_EQ(height & (height - 1), 0) << "a power of two";

    std::vector<unsigned char> texels(static_cast<std::size_t>(width) * height * 3);
    // The buffer has no room for padding: at alignment 4 a row 2 texels wide would take 8 bytes,
    // not 6.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    // Texture row t = 0 is the picture's bottom row: picture point (u, v),
    // from the top-left corner, is texel (u, 1 - v).
    auto at = [&](double u, double v) {
        // In a 256 x 256 texture, (0.1, 0.02) is row 250, column 25, so byte 192075. v must stay
        // above 0 and u below 1, or the index leaves its row or the buffer.
        const std::size_t i =
            (static_cast<std::size_t>((1 - v) * height) * width + static_cast<std::size_t>(u * width)) * 3;
        return Texel{texels[i], texels[i + 1], texels[i + 2]};
    };
    auto expectDrawn = [&](double u, double v, const std::string& where) {
        const quadsample::Rgb want = quadsample::colourAt(0, u, v);
        const Texel seen = at(u, v);
        EXPECT_NEAR(seen.r, want.r, 6) << where;
        EXPECT_NEAR(seen.g, want.g, 6) << where;
        EXPECT_NEAR(seen.b, want.b, 6) << where;
    };
    // Centres lie away from the edges, where scaling and JPEG blend neighbouring colours.
    for (const quadsample::Part& part : quadsample::parts(0))
        expectDrawn((part.left + part.right) / 2, (part.top + part.bottom) / 2, part.name);
    expectDrawn(0.9, 0.98, "last row, right");
    expectDrawn(0.1, 0.02, "first row, left");
}

TEST_F(JpegTexture, EachCreationMakesANewTexture) {
    const std::string path = write(quadsample::draw(64, 32, 0));
    GLuint names[1] = {0};
    createJpegTexture(names, path.c_str(), 0);
    const GLuint first = names[0];
    // The old name is overwritten, not deleted, so it has to be copied before this call.
    createJpegTexture(names, path.c_str(), 0);
    EXPECT_NE(first, 0u);
    EXPECT_NE(names[0], first);
}
