// The levels CreateTexture uploads itself, read back from Mesa level by level
// and compared byte for byte with what gluBuild2DMipmaps makes of the same
// pixels. Needs an X display (ctest runs it under its own Xvfb).
#include "gl_bmp.h"

#include <gtest/gtest.h>

#include <GL/glx.h>

#include <random>
#include <utility>
#include <vector>

#include "gl_binding.h"

namespace {

// A current context on a small off-screen pbuffer.
class PbufferContext {
public:
    // Any step that fails leaves current_ false instead of throwing, and the handles not yet made
    // stay null for the destructor to test.
    PbufferContext() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display_, DefaultScreen(display_), attributes, &count);
        if (!configs || count == 0) return;
        // The tests only upload textures and read them back, so the pbuffer's size does not
        // matter; it is there because the context is made current on a drawable.
        const int size[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
        pbuffer_ = glXCreatePbuffer(display_, configs[0], size);
        context_ = glXCreateNewContext(display_, configs[0], GLX_RGBA_TYPE, nullptr, True);
        XFree(configs);
        current_ = context_ && glXMakeContextCurrent(display_, pbuffer_, pbuffer_, context_);
    }
    ~PbufferContext() {
        if (!display_) return;
        // The context is released first, because GLX puts off destroying one that is still
        // current.
        glXMakeContextCurrent(display_, None, None, nullptr);
        if (context_) glXDestroyContext(display_, context_);
        if (pbuffer_) glXDestroyPbuffer(display_, pbuffer_);
        XCloseDisplay(display_);
    }
    bool Current() const { return current_; }

private:
    Display* display_ = nullptr;
    GLXPbuffer pbuffer_ = 0;
    GLXContext context_ = nullptr;
    bool current_ = false;
};

// One mipmap level as read back: RGBA, four bytes a pixel, without padding between rows.
struct Level {
    GLint width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Reads from level 0 until one has no size, which is how the GL reports a level that was never
// given. A 2 x 2 texture yields 2 x 2 and 1 x 1, then stops. Level starts at zero, so a query that
// writes nothing ends the loop too. The texture stays bound afterwards.
std::vector<Level> ReadLevels(GLuint texture) {
    std::vector<Level> levels;
    glb::glBindTexture(GL_TEXTURE_2D, texture);
    for (GLint i = 0;; ++i) {
        Level level;
        glb::glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_WIDTH, &level.width);
        glb::glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_HEIGHT, &level.height);
        if (level.width == 0 || level.height == 0) break;
        // Rows of four-byte pixels always meet the GL's default pack alignment of 4, so this size
        // is exact.
        level.pixels.resize(size_t(level.width) * size_t(level.height) * 4);
        glb::glGetTexImage(GL_TEXTURE_2D, i, GL_RGBA, GL_UNSIGNED_BYTE, level.pixels.data());
        levels.push_back(std::move(level));
    }
    return levels;
}

class MesaMipmaps : public ::testing::Test {
protected:
    // One context serves the whole suite. The entry points are bound only once it is current.
    static void SetUpTestSuite() {
        context_ = new PbufferContext;
        if (context_->Current() && glb::LoadGLLibraries("libGL.so.1", "libGLU.so.1")) glb::BindGLEntryPoints();
    }
    static void TearDownTestSuite() { delete context_; }
    // Without a display the tests are skipped, but with a context a missing entry point is a
    // failure.
    void SetUp() override {
        if (!context_->Current()) GTEST_SKIP() << "no X display with GLX pbuffers";
        ASSERT_NE(glb::gluBuild2DMipmaps, nullptr);
        ASSERT_NE(glb::glGetTexImage, nullptr);
    }
    static PbufferContext* context_;
};

PbufferContext* MesaMipmaps::context_ = nullptr;

// Noise, and a run of bright and dark pixels, so that each rounding shows.
std::vector<uint8_t> NoisePicture(std::mt19937& random, int width, int height) {
    std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4);
    // Eight bytes in every 97 alternate between 0 and 255. Because 97 is not a multiple of 4, each
    // run starts at another channel: bytes 0 to 7 start at red, bytes 97 to 104 at green.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = i % 97 < 8 ? uint8_t(i & 1 ? 255 : 0) : uint8_t(random());
    return picture;
}

// Copies the picture, so the caller can hand the same bytes to GLU. The texture name is left
// alone, which a second CreateTexture relies on.
void GivePicture(TGLBMP& image, const std::vector<uint8_t>& picture, int width, int height) {
    image.Width = width, image.Height = height;
    image.Pixels = std::make_unique<uint8_t[]>(picture.size());
    std::copy(picture.begin(), picture.end(), image.Pixels.get());
}

void ExpectSameLevels(GLuint actualTexture, GLuint expectedTexture) {
    const std::vector<Level> expected = ReadLevels(expectedTexture), actual = ReadLevels(actualTexture);
    // Ends the comparison on a mismatch, since the loop indexes both lists by the expected count.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("level " + std::to_string(i));
        EXPECT_EQ(actual[i].width, expected[i].width);
        EXPECT_EQ(actual[i].height, expected[i].height);
        // Compared as a bool so that a failure does not print the bytes, which for 1024 x 1024 are
        // over four million.
        EXPECT_TRUE(actual[i].pixels == expected[i].pixels);
    }
}

// The caller owns the returned texture and has to delete it. A failure is only noted, because a
// fatal assertion cannot be used in a function that returns a value.
GLuint GluTexture(const std::vector<uint8_t>& picture, int width, int height) {
    GLuint texture = 0;
    glb::glGenTextures(1, &texture);
    glb::glBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_EQ(glb::gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.data()),
              0);
    return texture;
}

// The seed is fixed, so every run sees the same noise. All sides are powers of two, and the uneven
// sizes cover levels where one side stays at 1 while the other still halves: 2048 x 2 goes to 1024
// x 1, then 512 x 1.
TEST_F(MesaMipmaps, EveryLevelEqualsGlus) {
    std::mt19937 random(20240611);
    const std::pair<int, int> sizes[] = {{1, 1},    {2, 2},   {2, 1},       {1, 16},   {64, 64},
                                         {256, 16}, {8, 512}, {1024, 1024}, {2048, 2}, {512, 128}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const std::vector<uint8_t> picture = NoisePicture(random, width, height);
        GLuint reference = GluTexture(picture, width, height);

        TGLBMP image;
        GivePicture(image, picture, width, height);
        // Without GLU the texture can only come from the levels made here.
        const auto glu = std::exchange(glb::gluBuild2DMipmaps, nullptr);
        image.CreateTexture(false, false);
        glb::gluBuild2DMipmaps = glu;
        EXPECT_EQ(image.Mipmaps, nullptr); // spent by the upload

        ExpectSameLevels(image.TextureId, reference);
        const std::vector<Level> expected = ReadLevels(reference);
        // The chain must reach 1 x 1; two chains that broke off at the same level would otherwise
        // compare equal.
        EXPECT_EQ(expected.back().width * expected.back().height, 1);
        glb::glDeleteTextures(1, &reference);
    }
}

// A second picture goes into the levels of the texture made of the first
// when the sizes match, and into a texture of its own when they do not:
// either way the GL then holds exactly the new picture's levels.
TEST_F(MesaMipmaps, ASecondPictureReplacesEveryLevel) {
    std::mt19937 random(20261221);
    const struct {
        // The first three cases keep the size and the rest change it. Going from 8 x 8 to 4 x 4
        // shortens the chain from four levels to three, so a level left over from the first
        // picture would show in the count.
        int width, height, nextWidth, nextHeight;
    } cases[] = {{2, 2, 2, 2}, {256, 16, 256, 16}, {1024, 1024, 1024, 1024}, {8, 8, 4, 4}, {4, 4, 16, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " then " +
                     std::to_string(c.nextWidth) + " x " + std::to_string(c.nextHeight));
        TGLBMP image;
        GivePicture(image, NoisePicture(random, c.width, c.height), c.width, c.height);
        const auto glu = std::exchange(glb::gluBuild2DMipmaps, nullptr);
        image.CreateTexture(false, false);
        const GLuint first = image.TextureId;
        const std::vector<uint8_t> next = NoisePicture(random, c.nextWidth, c.nextHeight);
        GivePicture(image, next, c.nextWidth, c.nextHeight);
        image.CreateTexture(false, false);
        glb::gluBuild2DMipmaps = glu;
        // Nothing is asked of the name when the sizes differ, because the GL may hand out the one
        // just deleted again.
        if (c.width == c.nextWidth && c.height == c.nextHeight) {
            EXPECT_EQ(image.TextureId, first);
        }
        GLuint reference = GluTexture(next, c.nextWidth, c.nextHeight);
        ExpectSameLevels(image.TextureId, reference);
        glb::glDeleteTextures(1, &reference);
    }
}

// A prepared chain is uploaded as it is; one of another size is made anew.
TEST_F(MesaMipmaps, PreparedChainOfAnotherSizeIsNotUsed) {
    TGLBMP image;
    image.Width = 4, image.Height = 4;
    image.Pixels = std::make_unique<uint8_t[]>(64);
    std::fill_n(image.Pixels.get(), 64, uint8_t(200));
    // Sized for 4 x 4, more than the 32 bytes a 4 x 2 picture takes.
    const uint8_t other[16 * 4] = {};
    image.Mipmaps = std::make_unique<MipChain>(other, 4, 2); // black, and for 4 x 2
    image.CreateTexture(false, false);
    const std::vector<Level> levels = ReadLevels(image.TextureId);
    ASSERT_EQ(levels.size(), 3u);
    // Averaging equal bytes of 200 gives 200 at every level, while the black chain would have left
    // 0 here.
    EXPECT_EQ(levels[2].pixels, std::vector<uint8_t>(4, 200));
}

} // namespace
