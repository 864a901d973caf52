// GoogleTest comes before the Xlib headers, whose None macro it cannot take.
#include <gtest/gtest.h>

#include "gl_capabilities.h"

#include "gl_binding_glx.h"

#include <dlfcn.h>
#include <string>

namespace {

// These tests pin down how version texts and extension lists become the Has flags. The pure
// functions are fed literal strings through case tables, while the last two tests run
// ReadGLCapabilities, first against a fake GL library and then with no library. The flags, entry
// points and module handle are globals that outlive a test, so each test sets the state it checks.
// With the fake library the order is load, bind, set the strings, then read.
struct VersionCase {
    const char* text;
    int major, minor;
    int highestGL; // N of the highest HasGL1_N set
};

TEST(Detection, VersionTexts) {
    const VersionCase cases[] = {
        {"1.5.2 build 17", 1, 5, 5},
        {"Version 1.2", 1, 2, 2},
        {"2.0", 2, 0, 5},
        {"1.1.0", 1, 1, 1},
        {"2.0.3", 2, 0, 5},
        {"", 0, 0, 0},
        {".5", 0, 0, 0},
        {"1.", 0, 0, 0},
        {"x.1", 0, 0, 0},
        {"1.4 Mesa", 1, 4, 4},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5, 5},
        {"99999999999.1", 0, 0, 0},
        {"1.0", 1, 0, 0},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The outputs start at -1, so an expected 0 proves that ParseGLVersion writes both numbers
        // even for a text without a version.
        int major = -1, minor = -1;
        glb::ParseGLVersion(c.text, major, minor);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        glb::SetGLCapabilities(c.text, std::nullopt, "");
        const bool flags[] = {glb::HasGL1_0, glb::HasGL1_1, glb::HasGL1_2, glb::HasGL1_3, glb::HasGL1_4, glb::HasGL1_5};
        // The 1.0 flag is expected for each text, even an unparsable one. "Version 1.2" must set
        // 1.0 to 1.2 and leave 1.3 to 1.5 clear, while "2.0" must set all six although its minor
        // number is 0.
        for (int n = 0; n <= 5; ++n) EXPECT_EQ(flags[n], n == 0 || n <= c.highestGL) << "1." << n;
    }
}

TEST(Detection, GLUVersionFlags) {
    struct Case {
        std::optional<std::string_view> version;
        bool glu11, glu12, glu13;
    };
    // An absent version and an empty one differ: nullopt leaves all three flags clear, whereas ""
    // still sets the 1.1 flag.
    const Case cases[] = {
        {std::nullopt, false, false, false}, {"1.3", true, true, true}, {"1.2.2", true, true, false},
        {"1.1", true, false, false},         {"", true, false, false},
    };
    for (const Case& c : cases) {
        glb::SetGLCapabilities("1.1", c.version, "");
        EXPECT_EQ(glb::HasGLU1_1, c.glu11);
        EXPECT_EQ(glb::HasGLU1_2, c.glu12);
        EXPECT_EQ(glb::HasGLU1_3, c.glu13);
    }
}

TEST(Detection, ExtensionNames) {
    struct Case {
        const char* name;
        const char* extensions;
        bool found;
    };
    // Matching is by substring. "GL_EXT_texture" is found in "GL_EXT_texture3D" because a digit
    // follows, but the second row fails on the "_" after the first occurrence, although an exact
    // match comes later. "WGL_ARB_multisample" contains the name sought; "GLX_ARB_multisample"
    // does not.
    const Case cases[] = {
        {"GL_EXT_texture", "GL_EXT_texture3D GL_EXT_texture", true},
        {"GL_EXT_texture", "GL_EXT_texture_object GL_EXT_texture", false},
        {"GL_EXT_abgr", "GL_EXT_bgra GL_EXT_abgr", true},
        {"GL_EXT_abgr", "GL_EXT_abgrX", false},
        {"GL_EXT_abgr", "GL_EXT_abgr,", true},
        {"WIN_swap_hint", "GL_WIN_swap_hint", true},
        {"GL_ARB_multisample", "GL_EXT_bgra WGL_ARB_multisample", true},
        {"GL_ARB_multisample", "GL_EXT_bgra GLX_ARB_multisample", false},
        {"gl_ext_bgra", "GL_EXT_bgra", false},
        {"GL_EXT_bgra", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glb::HasExtensionName(c.name, c.extensions), c.found) << c.name << " in " << c.extensions;
}

TEST(Detection, FlagsAreRecomputedFromTheTable) {
    ASSERT_EQ(glb::ExtensionFlags.size(), 267u);
    EXPECT_STREQ(glb::ExtensionFlags.front().name, "GL_3DFX_multisample");
    EXPECT_STREQ(glb::ExtensionFlags.back().name, "WIN_swap_hint");
    EXPECT_EQ(glb::ExtensionFlags[0].flag, &glb::HasGL_3DFX_multisample);

    glb::SetGLCapabilities("1.4", std::nullopt, "GL_EXT_texture3D GL_ARB_multitexture");
    EXPECT_TRUE(glb::HasGL_EXT_texture3D);
    EXPECT_TRUE(glb::HasGL_EXT_texture);
    EXPECT_TRUE(glb::HasGL_ARB_multitexture);
    EXPECT_FALSE(glb::HasWIN_swap_hint);
    // The second call names a single extension, so the count of 1 below also proves that the three
    // flags from the first call were cleared.
    glb::SetGLCapabilities("1.4", std::nullopt, "GL_WIN_swap_hint");
    int set = 0;
    for (const auto& entry : glb::ExtensionFlags) set += *entry.flag;
    EXPECT_EQ(set, 1);
    EXPECT_TRUE(glb::HasWIN_swap_hint);
}

using SetStrings = void (*)(const char*, const char*, const char*, bool);

// The symbol is looked up in the loaded module, so LoadGLLibraries must have succeeded before this
// is called.
SetStrings FakeStrings() { return reinterpret_cast<SetStrings>(dlsym(glb::OpenGLModule, "fake_gl_set_strings")); }

TEST(Detection, ReadsTheBoundStringsAndAppendsTheGLXListAfterOneBlank) {
    ASSERT_TRUE(glb::LoadGLLibraries(FAKE_GL_PATH, FAKE_GL_PATH));
    glb::BindGLEntryPoints();
    const SetStrings set = FakeStrings();
    ASSERT_NE(set, nullptr);

    set("1.5.2 build 17", "GL_EXT_texture3D GL_EXT_abgr", "_x GL_EXT_bgra", true);
    glb::ReadGLCapabilities();
    EXPECT_TRUE(glb::HasGL1_5);
    EXPECT_TRUE(glb::HasGLU1_3);
    EXPECT_TRUE(glb::HasGL_EXT_texture);
    EXPECT_TRUE(glb::HasGL_EXT_abgr); // a blank, not the "_x", follows it
    EXPECT_TRUE(glb::HasGL_EXT_bgra); // from the GLX list
    EXPECT_NE(glb::glXQueryExtensionsString, nullptr);

    // No current display: no GLX list; null strings count as empty.
    set(nullptr, nullptr, "GL_EXT_bgra", false);
    // The GLX text still names GL_EXT_bgra here, so its cleared flag shows that the list was left
    // out.
    glb::ReadGLCapabilities();
    EXPECT_TRUE(glb::HasGL1_0);
    EXPECT_FALSE(glb::HasGL1_1);
    EXPECT_FALSE(glb::HasGL_EXT_abgr);
    EXPECT_FALSE(glb::HasGL_EXT_bgra);
}

TEST(Detection, WithoutLibrariesOnlyGL10IsSet) {
    ASSERT_FALSE(glb::LoadGLLibraries("libzenivo-missing.so.1", "libzenivo-missing.so.1"));
    // Flags are raised first, so that the cleared ones below come from the reread and not from
    // their initial state.
    glb::SetGLCapabilities("2.0", "1.3", "GL_EXT_abgr");
    glb::ReadGLCapabilities();
    EXPECT_TRUE(glb::HasGL1_0);
    EXPECT_FALSE(glb::HasGL1_1);
    EXPECT_FALSE(glb::HasGLU1_1);
    EXPECT_FALSE(glb::HasGL_EXT_abgr);
}

} // namespace
