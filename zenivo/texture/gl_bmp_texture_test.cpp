// TGLBMP's GL calls, through a recording entry-point table: the calls that
// must not be made cannot be shown by a real GL.
#include "gl_bmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "allocation_watch.h"
#include "gl_binding.h"

namespace {

// Reset just before the BuildMipmaps call it measures, so allocations made while a case is
// prepared do not count.
test_support::AllocationWatch allocations;
// At namespace scope because the recorders below are lambdas that capture nothing and so cannot
// reach members of the fixture.
std::vector<std::string> calls;
// Incremented before use, so the first name handed out is 1; TGLBMP takes 0 to mean that it has no
// texture.
GLuint nextName = 0;
// Differs from the 1 that CreateTexture starts with, so an 8 in glTexParameterf shows that the
// queried value was passed on.
GLfloat maxAnisotropy = 8.0f;
// Pixel address last given to gluBuild2DMipmaps, kept for comparison and not read through.
const void* uploaded = nullptr;

// Pads to four digits, so GL_TEXTURE_2D reads 0x0DE1 with its leading zero, as the expected
// strings spell it.
std::string Hex(unsigned v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", v);
    return text;
}

// Binds recorders that log each call as text, in order, so a test compares whole sequences.
// glTexImage2D and glGetIntegerv are left unbound, which makes UploadsLevelsItself return false:
// under this fixture even sizes that are powers of two go to gluBuild2DMipmaps.
class RecordingGl : public ::testing::Test {
protected:
    // Also called by hand inside a test to bind again what a case has unbound, so it must set
    // every recorder and clear the log each time.
    void SetUp() override {
        calls.clear();
        nextName = 0;
        glb::glGenTextures = [](GLsizei n, GLuint* names) {
            calls.push_back("glGenTextures(" + std::to_string(n) + ")");
            // Fills one name whatever n is; CreateTexture asks for one at a time.
            names[0] = ++nextName;
        };
        glb::glDeleteTextures = [](GLsizei n, const GLuint* names) {
            calls.push_back("glDeleteTextures(" + std::to_string(n) + ", " + std::to_string(names[0]) + ")");
        };
        glb::glBindTexture = [](GLenum target, GLuint name) {
            calls.push_back("glBindTexture(" + Hex(target) + ", " + std::to_string(name) + ")");
        };
        glb::glTexParameteri = [](GLenum target, GLenum name, GLint value) {
            calls.push_back("glTexParameteri(" + Hex(target) + ", " + Hex(name) + ", " + Hex(unsigned(value)) + ")");
        };
        glb::glTexParameterf = [](GLenum target, GLenum name, GLfloat value) {
            calls.push_back("glTexParameterf(" + Hex(target) + ", " + Hex(name) + ", " + std::to_string(int(value)) +
                            ")");
        };
        glb::glGetFloatv = [](GLenum name, GLfloat* value) {
            calls.push_back("glGetFloatv(" + Hex(name) + ")");
            *value = maxAnisotropy;
        };
        glb::gluBuild2DMipmaps = [](GLenum target, GLint internal, GLsizei w, GLsizei h, GLenum format, GLenum type,
                                    const void* data) -> GLint {
            calls.push_back("gluBuild2DMipmaps(" + Hex(target) + ", " + Hex(unsigned(internal)) + ", " +
                            std::to_string(w) + ", " + std::to_string(h) + ", " + Hex(format) + ", " + Hex(type) + ")");
            uploaded = data;
            return 0;
        };
    }
    // The entry points are shared by the whole process, so they go back to null for the next test.
    // This runs after the test body, so textures that are locals there are destroyed while
    // glDeleteTextures is still bound.
    void TearDown() override {
        glb::glGenTextures = nullptr, glb::glDeleteTextures = nullptr, glb::glBindTexture = nullptr;
        glb::glTexParameteri = nullptr, glb::glTexParameterf = nullptr, glb::glGetFloatv = nullptr;
        glb::gluBuild2DMipmaps = nullptr;
    }

    // Zeroed pixels of 4 bytes. Mipmaps is left alone, and CreateTexture would take a chain of
    // matching size as it is, so call this before a chain is built or after CreateTexture has
    // dropped it.
    static void GivePixels(TGLBMP& image, int width, int height) {
        image.Width = width, image.Height = height;
        image.Pixels = std::make_unique<uint8_t[]>(size_t(width) * height * 4);
    }
};

using Calls = std::vector<std::string>;

// The return on missing pixels comes before the deletion of the old texture, so name 5 survives.
// The destructor does record its deletion, but after these checks.
TEST_F(RecordingGl, CreateTextureWithoutPixelsMakesNoCall) {
    TGLBMP image;
    image.TextureId = 5;
    image.CreateTexture(false, false);
    EXPECT_EQ(calls, Calls{});
    EXPECT_EQ(image.TextureId, 5u);
}

// The four glTexParameteri calls follow the order of the table in CreateTexture: wrap S, wrap T,
// magnification, minification. The wrap modes are the ones set here, while the filters are what a
// new object holds.
TEST_F(RecordingGl, CreateTextureMakesItsCallsInOrder) {
    TGLBMP image;
    GivePixels(image, 3, 2);
    image.SetWrapModes(0x812F, 0x812F);
    image.CreateTexture(false, false);
    EXPECT_EQ(calls, (Calls{
                         "glGenTextures(1)",
                         "glBindTexture(0x0DE1, 1)",
                         "glTexParameteri(0x0DE1, 0x2802, 0x812F)",
                         "glTexParameteri(0x0DE1, 0x2803, 0x812F)",
                         "glTexParameteri(0x0DE1, 0x2800, 0x2601)",
                         "glTexParameteri(0x0DE1, 0x2801, 0x2601)",
                         "glTexParameterf(0x0DE1, 0x84FE, 1)",
                         "gluBuild2DMipmaps(0x0DE1, 0x1908, 3, 2, 0x1908, 0x1401)",
                     }));
    // The same address, so the picture went to the GL without an intermediate copy.
    EXPECT_EQ(uploaded, image.Pixels.get());
    EXPECT_EQ(image.TextureId, 1u);
    EXPECT_NE(image.Pixels, nullptr); // kept after the upload
}

// Compression changes the internal format alone; the source format stays 0x1908. The limit has to
// be queried before glTexParameterf, which then carries the 8.
TEST_F(RecordingGl, CompressedAndAnisotropic) {
    TGLBMP image;
    GivePixels(image, 2, 2);
    image.CreateTexture(true, true);
    // Skips glGenTextures and glBindTexture, which the test above covers.
    EXPECT_EQ(Calls(calls.begin() + 2, calls.end()), (Calls{
                                                         "glTexParameteri(0x0DE1, 0x2802, 0x2901)",
                                                         "glTexParameteri(0x0DE1, 0x2803, 0x2901)",
                                                         "glTexParameteri(0x0DE1, 0x2800, 0x2601)",
                                                         "glTexParameteri(0x0DE1, 0x2801, 0x2601)",
                                                         "glGetFloatv(0x84FF)",
                                                         "glTexParameterf(0x0DE1, 0x84FE, 8)",
                                                         "gluBuild2DMipmaps(0x0DE1, 0x83F1, 2, 2, 0x1908, 0x1401)",
                                                     }));
}

// The size is unchanged, yet the texture is not reused: the GLU path returns without recording it
// in levelsTexture_, so a second call always replaces the name.
TEST_F(RecordingGl, SecondCreateTextureDeletesTheFirstNameBeforeGeneratingTheNext) {
    TGLBMP image;
    GivePixels(image, 1, 1);
    image.CreateTexture(false, false);
    calls.clear();
    image.CreateTexture(false, false);
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 3),
              (Calls{"glDeleteTextures(1, 1)", "glGenTextures(1)", "glBindTexture(0x0DE1, 2)"}));
    EXPECT_EQ(image.TextureId, 2u);
}

// With glTexImage2D bound, sizes that are powers of two get their levels
// uploaded one by one; a new picture of the size of the texture the object
// made itself goes into that texture's levels, so no second texture of that
// size need exist while the first is still in the GL's hands.
class RecordingLevels : public RecordingGl {
protected:
    void SetUp() override {
        RecordingGl::SetUp();
        // Answers 4096 to any query. The sides used in these tests reach 64 at most, so the size
        // limit never sends them back to GLU.
        glb::glGetIntegerv = [](GLenum, GLint* value) { *value = 4096; };
        glb::glTexImage2D = [](GLenum, GLint level, GLint, GLsizei w, GLsizei h, GLint, GLenum, GLenum, const void*) {
            calls.push_back("glTexImage2D(" + std::to_string(level) + ", " + std::to_string(w) + ", " +
                            std::to_string(h) + ")");
        };
    }
    void TearDown() override {
        glb::glGetIntegerv = nullptr, glb::glTexImage2D = nullptr;
        RecordingGl::TearDown();
    }
    // The calls that choose the texture, and the uploads.
    static Calls Chosen() {
        Calls chosen;
        // rfind from position 0 tests for a prefix. It drops both glTexParameteri and
        // glTexParameterf but keeps glTexImage2D.
        for (const std::string& call : calls)
            if (call.rfind("glTexParameter", 0) != 0) chosen.push_back(call);
        return chosen;
    }
};

// Reuse needs the recorded name, width and height all to match. A 2 x 2 picture has one level
// below the base, so the upload is level 1 at 1 x 1, then level 0.
TEST_F(RecordingLevels, ANewPictureOfTheSameSizeGoesIntoTheTextureMadeBefore) {
    TGLBMP image;
    GivePixels(image, 2, 2);
    image.CreateTexture(false, false);
    EXPECT_EQ(Chosen(), (Calls{"glGenTextures(1)", "glBindTexture(0x0DE1, 1)", "glTexImage2D(1, 1, 1)",
                               "glTexImage2D(0, 2, 2)"}));
    // A 4 x 2 picture gives levels of 2 x 1 and 1 x 1, uploaded as 2, 1, 0. With the name set to
    // 7, the recorded name 1 no longer matches, so 7 is deleted and name 2 generated.
    const struct {
        const char* what;
        int width, height;
        // As 0 is taken, UINT32_MAX marks the row that really sets TextureId to 0.
        uint32_t textureId; // set before the second CreateTexture; 0 keeps the object's
        Calls chosen;
    } cases[] = {
        {"same size", 2, 2, 0, {"glBindTexture(0x0DE1, 1)", "glTexImage2D(1, 1, 1)", "glTexImage2D(0, 2, 2)"}},
        {"other size",
         4,
         2,
         0,
         {"glDeleteTextures(1, 1)", "glGenTextures(1)", "glBindTexture(0x0DE1, 2)", "glTexImage2D(2, 1, 1)",
          "glTexImage2D(1, 2, 1)", "glTexImage2D(0, 4, 2)"}},
        {"name given up after a failed load",
         2,
         2,
         UINT32_MAX,
         {"glGenTextures(1)", "glBindTexture(0x0DE1, 2)", "glTexImage2D(1, 1, 1)", "glTexImage2D(0, 2, 2)"}},
        {"name set from outside",
         2,
         2,
         7,
         {"glDeleteTextures(1, 7)", "glGenTextures(1)", "glBindTexture(0x0DE1, 2)", "glTexImage2D(1, 1, 1)",
          "glTexImage2D(0, 2, 2)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGLBMP again;
        GivePixels(again, 2, 2);
        // Restarts the numbering so that every row's first texture is name 1 and its replacement
        // name 2.
        nextName = 0;
        again.CreateTexture(false, false);
        GivePixels(again, c.width, c.height);
        if (c.textureId == UINT32_MAX)
            again.TextureId = 0;
        else if (c.textureId != 0)
            again.TextureId = c.textureId;
        calls.clear();
        again.CreateTexture(false, false);
        EXPECT_EQ(Chosen(), c.chosen);
    }
}

// A chain takes a buffer of exactly its bytes and makes the same levels in
// it as in a buffer of its own; CreateTexture leaves the spent chain's buffer
// only when asked to, and BuildMipmaps spends it.
TEST_F(RecordingLevels, ASpentChainsBufferHoldsTheNextChainOfItsSize) {
    constexpr int Side = 64;
    // Starts at 32 x 32, since the 64 x 64 base is not part of the chain: 1365 pixels of 4 bytes,
    // 5460 in all.
    constexpr size_t ChainBytes = (32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1) * 4;
    TGLBMP first;
    GivePixels(first, Side, Side);
    // A row is 256 bytes, so i * 37 alone would repeat in every row once cut to a byte. Adding i /
    // 256, the row number, makes the rows differ, so levels read from a wrong row would show.
    for (size_t i = 0; i < size_t(Side) * Side * 4; ++i) first.Pixels[i] = uint8_t(i * 37 + i / 256);
    first.CreateTexture(false, false);
    EXPECT_EQ(first.SpareChain, nullptr); // not asked: freed
    first.KeepSpentChain = true;
    // The first call dropped its chain, so this one builds another and hands over its buffer after
    // the upload.
    first.CreateTexture(false, false);
    ASSERT_NE(first.SpareChain, nullptr);
    EXPECT_EQ(first.SpareChainBytes, ChainBytes);
    EXPECT_EQ(first.Mipmaps, nullptr);

    // The reference: given no buffer to reuse, it allocates its own.
    const MipChain own(first.Pixels.get(), Side, Side);
    // The sizes must be equal, not merely sufficient: 5464 bytes would hold the 5460 but are
    // refused.
    const struct {
        const char* what;
        size_t spareBytes;
        bool reused;
    } cases[] = {{"the chain's bytes", ChainBytes, true}, {"other bytes", ChainBytes + 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGLBMP next;
        GivePixels(next, Side, Side);
        std::copy(first.Pixels.get(), first.Pixels.get() + size_t(Side) * Side * 4, next.Pixels.get());
        next.SpareChainBytes = c.spareBytes;
        next.SpareChain = std::make_unique<uint8_t[]>(c.spareBytes);
        allocations.reset();
        next.BuildMipmaps();
        // Compared with a threshold because the MipChain object and its list of levels are
        // allocated in both cases; these are far smaller than the pixel buffer.
        EXPECT_EQ(allocations.largest() >= ChainBytes, !c.reused) << allocations.largest();
        ASSERT_NE(next.Mipmaps, nullptr);
        // Gone in both cases: BuildMipmaps moves the spare out before it is known whether it fits.
        EXPECT_EQ(next.SpareChain, nullptr);
        EXPECT_EQ(next.SpareChainBytes, 0u);
        // Levels of one chain can index the other because offsets follow from the base size alone,
        // which is the same for both.
        for (const MipLevel& l : own.Levels())
            EXPECT_TRUE(
                std::equal(own.Pixels(l), own.Pixels(l) + size_t(l.Width) * l.Height * 4, next.Mipmaps->Pixels(l)));
    }
}

TEST_F(RecordingGl, BindTexture) {
    TGLBMP image;
    image.BindTexture();
    EXPECT_EQ(calls, Calls{});
    image.TextureId = 9;
    image.BindTexture();
    EXPECT_EQ(calls, Calls{"glBindTexture(0x0DE1, 9)"});
}

TEST_F(RecordingGl, DestructorDeletesTheTexture) {
    { TGLBMP image; }
    EXPECT_EQ(calls, Calls{});
    {
        TGLBMP image;
        GivePixels(image, 1, 1);
        image.CreateTexture(false, false);
        // Leaves just what the destructor records when the scope closes.
        calls.clear();
    }
    EXPECT_EQ(calls, Calls{"glDeleteTextures(1, 1)"});
}

// Without the GLU library (or with a GL that lacks a name) the variable stays
// null: nothing may be called through it.
TEST_F(RecordingGl, CreateTextureWithAnEntryPointUnboundMakesNoCall) {
    // Each row makes its entry point a needed one: glGetFloatv takes an anisotropic request, and
    // glDeleteTextures an older texture, here name 4.
    const struct {
        const char* name;
        void (*unbind)();
        GLuint textureId;
        bool anisotropic;
    } cases[] = {
        {"gluBuild2DMipmaps", [] { glb::gluBuild2DMipmaps = nullptr; }, 0, false},
        {"glGenTextures", [] { glb::glGenTextures = nullptr; }, 0, false},
        {"glBindTexture", [] { glb::glBindTexture = nullptr; }, 0, false},
        {"glTexParameteri", [] { glb::glTexParameteri = nullptr; }, 0, false},
        {"glTexParameterf", [] { glb::glTexParameterf = nullptr; }, 0, false},
        {"glGetFloatv", [] { glb::glGetFloatv = nullptr; }, 0, true},
        {"glDeleteTextures", [] { glb::glDeleteTextures = nullptr; }, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Binds everything again, so exactly one entry point is missing per row.
        SetUp();
        c.unbind();
        TGLBMP image;
        GivePixels(image, 2, 2);
        image.TextureId = c.textureId;
        try {
            image.CreateTexture(false, c.anisotropic);
            ADD_FAILURE() << "no error";
        } catch (const TextureError& error) {
            // Looking for the name shows that the error concerns the entry point unbound here and
            // not some other.
            EXPECT_NE(std::string(error.what()).find(std::string("entry point ") + c.name + " is not bound"),
                      std::string::npos)
                << error.what();
        }
        // An empty log and an unchanged TextureId show that the check precedes the first GL call,
        // so an older texture is still owned after the failure.
        EXPECT_EQ(calls, Calls{});
        EXPECT_EQ(image.TextureId, c.textureId);
        calls.clear();
    }
}

TEST_F(RecordingGl, EntryPointsNotNeededMayBeUnbound) {
    glb::glGetFloatv = nullptr;      // only read for anisotropic filtering
    glb::glDeleteTextures = nullptr; // only called for an older texture
    TGLBMP image;
    GivePixels(image, 1, 1);
    image.CreateTexture(false, false);
    EXPECT_EQ(image.TextureId, 1u);
    EXPECT_EQ(calls.back(), "gluBuild2DMipmaps(0x0DE1, 0x1908, 1, 1, 0x1908, 0x1401)");
}

TEST_F(RecordingGl, BindAndDestroyWithoutTheirEntryPointsDoNothing) {
    glb::glBindTexture = nullptr, glb::glDeleteTextures = nullptr;
    {
        TGLBMP image;
        image.TextureId = 3;
        image.BindTexture();
        EXPECT_EQ(image.TextureId, 3u);
    }
    // Checked after the scope has closed, so it covers the destructor as well as BindTexture.
    EXPECT_EQ(calls, Calls{});
}

} // namespace
