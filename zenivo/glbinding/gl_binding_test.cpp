// GoogleTest comes before the Xlib headers, whose None macro it cannot take.
#include <gtest/gtest.h>

#include "gl_binding_glx.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <set>
#include <string>
#include <vector>

namespace {

// The variables keep the headers' own prototypes.
static_assert(std::is_same_v<decltype(glb::glBegin), decltype(&::glBegin)>);
// decltype does not evaluate its operand, so naming the global prototypes in these checks adds no
// link dependency on the GL, GLU or GLX libraries.
static_assert(std::is_same_v<decltype(glb::gluBuild2DMipmaps), decltype(&::gluBuild2DMipmaps)>);
static_assert(std::is_same_v<decltype(glb::glXCreateNewContext), decltype(&::glXCreateNewContext)>);
static_assert(std::is_same_v<decltype(glb::glActiveTextureARB), PFNGLACTIVETEXTUREARBPROC>);
static_assert(std::is_same_v<decltype(glb::glBlendColor), PFNGLBLENDCOLORPROC>);

// The tests rely on dlopen failing for this name; passing it in either position leaves that
// library's handle null.
constexpr const char* MissingLibrary = "libzenivo-missing.so.1";

// Each entry-point variable has its own function type, so this brings them to void*, the type
// dlsym and EntryPoint::read return, for comparison.
template <typename F>
void* Address(F f) {
    return reinterpret_cast<void*>(f);
}

// The fake library's constructor raises this environment variable on each real load. The count
// carries over from test to test in one process, so only differences between two readings mean
// anything; unset reads as 0.
int FakeLoads() {
    const char* loads = std::getenv("FAKE_GL_LOADS");
    return loads ? std::atoi(loads) : 0;
}

// Flattens the tables in binding order. The pointers refer to the tables' own entries, not to
// copies, so they stay usable across library reloads.
std::vector<const glb::EntryPoint*> Entries(std::initializer_list<std::span<const glb::EntryGroup>> tables) {
    std::vector<const glb::EntryPoint*> entries;
    for (auto groups : tables)
        for (const auto& group : groups)
            for (const auto& entry : group.entries) entries.push_back(&entry);
    return entries;
}

std::vector<std::string> Names(const glb::EntryGroup& group) {
    std::vector<std::string> names;
    for (const auto& entry : group.entries) names.emplace_back(entry.name);
    return names;
}

std::size_t Total(std::span<const glb::EntryGroup> groups) {
    std::size_t total = 0;
    for (const auto& group : groups) total += group.entries.size();
    return total;
}

// What one group must look like. The index is part of the expectation, since the tables are kept
// in binding order.
struct GroupCase {
    std::span<const glb::EntryGroup> table;
    std::size_t index;
    std::size_t count;
    const char* first; // null where only the count is fixed
    const char* last;
};

// Fixes the position, size and boundary names of the groups, so that a regenerated table which
// drops, moves or adds names is noticed.
TEST(EntryTables, GroupsHaveTheirCountsAndBoundaryNames) {
    const auto& core = glb::CoreGroups;
    const auto& ext = glb::ExtensionGroups;
    const GroupCase cases[] = {
        {core, 0, 336, "glAccum", "glViewport"},
        {core, 1, 38, "glBlendColor", "glCopyTexSubImage3D"},
        {core, 2, 46, "glActiveTexture", "glGetCompressedTexImage"},
        {core, 3, 45, "glBlendFuncSeparate", "glWindowPos3sv"},
        {ext, 0, 1, "glTbufferMask3DFX", "glTbufferMask3DFX"},
        {ext, 1, 20, "glElementPointerAPPLE", "glVertexArrayParameteriAPPLE"},
        {ext, 2, 152, "glCurrentPaletteMatrixARB", "glWindowPos3svARB"},
        {ext, 3, 88, nullptr, nullptr},
        {ext, 4, 168, "glBlendColorEXT", "glVertexWeightPointerEXT"},
        {ext, 5, 6, nullptr, nullptr},
        {ext, 6, 10, nullptr, nullptr},
        {ext, 7, 1, nullptr, nullptr},
        {ext, 8, 4, nullptr, nullptr},
        {ext, 9, 25, nullptr, nullptr},
        {ext, 10, 162, nullptr, nullptr},
        {ext, 11, 1, nullptr, nullptr},
        {ext, 12, 21, nullptr, nullptr},
        {ext, 13, 50, nullptr, nullptr},
        {ext, 14, 7, nullptr, nullptr},
        {ext, 15, 1, nullptr, nullptr},
        {ext, 16, 56, nullptr, nullptr},
        {ext, 17, 18, "wglCreateBufferRegionARB", "wglSetPbufferAttribARB"},
        {ext, 18, 17, "wglCreateDisplayColorTableEXT", "wglGetSwapIntervalEXT"},
        {ext, 19, 30, "wglGetDigitalVideoParametersI3D", "wglQueryFrameTrackingI3D"},
        {ext, 20, 2, "wglAllocateMemoryNV", "wglFreeMemoryNV"},
        {ext, 21, 6, "wglGetSyncValuesOML", "wglWaitForSbcOML"},
        {ext, 22, 2, "glDrawRangeElementsWIN", "glAddSwapHintRectWIN"},
        {ext, 23, 39, "glCreateShaderObjectARB", "glUniformMatrix4fvARB"},
        {ext, 24, 4, "glGetActiveAttribARB", "glGetVertexAttribPointervARB"},
        {ext, 25, 8, "glGenQueriesARB", "glGetQueryObjectuivARB"},
    };
    // These two checks must stop the test, because the loop below indexes the tables without a
    // bounds check. There are 30 cases, 4 of them core, which leaves 26 extension groups.
    ASSERT_EQ(core.size(), 4u);
    ASSERT_EQ(ext.size(), std::size(cases) - 4);
    for (const GroupCase& c : cases) {
        const glb::EntryGroup& group = c.table[c.index];
        SCOPED_TRACE(group.name);
        const auto names = Names(group);
        // Stops here on a wrong count, so front() and back() are not called on an empty list.
        ASSERT_EQ(names.size(), c.count);
        if (c.first) {
            EXPECT_EQ(names.front(), c.first);
            EXPECT_EQ(names.back(), c.last);
        }
    }
    // The four core counts add up to the total: 336 + 38 + 46 + 45 = 465.
    EXPECT_EQ(Total(core), 465u);
    EXPECT_EQ(Total(ext), 899u);

    const auto names10 = Names(core[0]);
    EXPECT_TRUE(std::is_sorted(names10.begin(), names10.end()));
    // This group is compared whole because its order is not alphabetical: glBindAttribLocationARB
    // follows two glGet names.
    const auto vertexShader = Names(ext[24]);
    EXPECT_EQ(vertexShader, (std::vector<std::string>{"glGetActiveAttribARB", "glGetAttribLocationARB",
                                                      "glBindAttribLocationARB", "glGetVertexAttribPointervARB"}));
}

TEST(EntryTables, NamedMembersAreWhereTheyBelong) {
    const auto has = [](const glb::EntryGroup& group, const char* name) {
        const auto names = Names(group);
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const char* name : {"wglGetExtensionsStringARB", "wglCreatePbufferARB", "wglChoosePixelFormatARB"})
        EXPECT_TRUE(has(glb::ExtensionGroups[17], name)) << name;
    for (const char* name : {"wglGetExtensionsStringEXT", "wglSwapIntervalEXT"})
        EXPECT_TRUE(has(glb::ExtensionGroups[18], name)) << name;
    // No OpenGL 1.5 core name, and the core names carry no suffix.
    std::set<std::string> core;
    for (const auto* entry : Entries({glb::CoreGroups})) core.insert(entry->name);
    // The set drops duplicates, so a size equal to the 465 entries counted in the tables shows
    // that no core name is listed twice.
    EXPECT_EQ(core.size(), 465u);
    for (const char* name : {"glGenBuffers", "glBeginQuery", "glBlendColorEXT"}) EXPECT_FALSE(core.count(name)) << name;
    for (const char* name : {"glBindTexture", "glDrawRangeElements", "glSampleCoverage", "glFogCoordf"})
        EXPECT_TRUE(core.count(name)) << name;
    // GLX in the role of the context entry points.
    for (const char* name : {"glXChooseFBConfig", "glXGetFBConfigAttrib", "glXCreateNewContext", "glXMakeCurrent",
                             "glXDestroyContext", "glXSwapBuffers", "glXGetCurrentDisplay", "glXQueryExtensionsString"})
        EXPECT_TRUE(has(glb::GLXGroups[0], name)) << name;
    // Counts the names over the whole GLX table, while the lookups above search its first group
    // only.
    EXPECT_EQ(Total(glb::GLXGroups), 39u);
}

TEST(EntryTables, GLUHasItsFiftyOneNames) {
    const std::vector<std::string> expected = {"gluBeginCurve",
                                               "gluBeginPolygon",
                                               "gluBeginSurface",
                                               "gluBeginTrim",
                                               "gluBuild1DMipmaps",
                                               "gluBuild2DMipmaps",
                                               "gluCylinder",
                                               "gluDeleteNurbsRenderer",
                                               "gluDeleteQuadric",
                                               "gluDeleteTess",
                                               "gluDisk",
                                               "gluEndCurve",
                                               "gluEndPolygon",
                                               "gluEndSurface",
                                               "gluEndTrim",
                                               "gluErrorString",
                                               "gluGetNurbsProperty",
                                               "gluGetString",
                                               "gluGetTessProperty",
                                               "gluLoadSamplingMatrices",
                                               "gluLookAt",
                                               "gluNewNurbsRenderer",
                                               "gluNewQuadric",
                                               "gluNewTess",
                                               "gluNextContour",
                                               "gluNurbsCallback",
                                               "gluNurbsCurve",
                                               "gluNurbsProperty",
                                               "gluNurbsSurface",
                                               "gluOrtho2D",
                                               "gluPartialDisk",
                                               "gluPerspective",
                                               "gluPickMatrix",
                                               "gluProject",
                                               "gluPwlCurve",
                                               "gluQuadricCallback",
                                               "gluQuadricDrawStyle",
                                               "gluQuadricNormals",
                                               "gluQuadricOrientation",
                                               "gluQuadricTexture",
                                               "gluScaleImage",
                                               "gluSphere",
                                               "gluTessBeginContour",
                                               "gluTessBeginPolygon",
                                               "gluTessCallback",
                                               "gluTessEndContour",
                                               "gluTessEndPolygon",
                                               "gluTessNormal",
                                               "gluTessProperty",
                                               "gluTessVertex",
                                               "gluUnProject"};
    ASSERT_EQ(glb::GLUGroups.size(), 1u);
    // Vector equality covers length, order and spelling at once, so a new GLU name has to be added
    // to the expected list at the same position.
    EXPECT_EQ(Names(glb::GLUGroups[0]), expected);
}

// Follows each route a name can take. The fake's proc-address function answers only glVertex3f and
// glActiveTextureARB, while its exports include glVertex3f, glClear and glTbufferMask3DFX, so the
// bound address tells which route was used.
TEST(Binding, CoreNamesFallBackToTheExportsAndExtensionNamesDoNot) {
    // Loading succeeds although GLU is missing, since the result reports the GL library alone.
    // Core and extension variables stay null until the next call binds them.
    ASSERT_TRUE(glb::LoadGLLibraries(FAKE_GL_PATH, MissingLibrary));
    glb::BindGLEntryPoints();
    void* gl = glb::OpenGLModule;
    ASSERT_NE(glb::glXGetProcAddressARB, nullptr);
    EXPECT_EQ(Address(glb::glXGetProcAddressARB), dlsym(gl, "glXGetProcAddressARB"));

    // Asks the proc-address function directly, without LookupGLEntry's fallback to the exports, to
    // get an independent value to compare with.
    const auto proc = [](const char* name) {
        return Address(glb::glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
    };
    // Asked first: the proc-address answer wins over the export.
    EXPECT_EQ(Address(glb::glVertex3f), proc("glVertex3f"));
    // The fake has two different functions for this name, one exported and one returned by the
    // proc-address function; without that difference the check above could not tell the routes
    // apart.
    EXPECT_NE(Address(glb::glVertex3f), dlsym(gl, "glVertex3f"));
    // No proc-address answer: a core name takes the export.
    EXPECT_EQ(proc("glClear"), nullptr);
    EXPECT_EQ(Address(glb::glClear), dlsym(gl, "glClear"));
    // An extension name never does.
    ASSERT_NE(dlsym(gl, "glTbufferMask3DFX"), nullptr);
    // The library does export this name, but extension groups are bound through ProcAddressOnly,
    // which does not look at the exports.
    EXPECT_EQ(glb::glTbufferMask3DFX, nullptr);
    EXPECT_EQ(Address(glb::glActiveTextureARB), proc("glActiveTextureARB"));
    // The GLX names are bound at load time the core way; a name neither gives is null.
    EXPECT_EQ(Address(glb::glXMakeCurrent), dlsym(gl, "glXMakeCurrent"));
    EXPECT_EQ(glb::glXChooseFBConfig, nullptr);
    EXPECT_EQ(glb::LookupGLEntry("glNoSuchEntry"), nullptr);
    EXPECT_EQ(glb::GLUModule, nullptr);
    EXPECT_EQ(glb::gluPerspective, nullptr);
}

// The fake library also exports two GLU functions, so it can serve as the GLU library while GL is
// missing.
TEST(Binding, WithoutGLOnlyGLUIsBound) {
    EXPECT_FALSE(glb::LoadGLLibraries(MissingLibrary, FAKE_GL_PATH));
    // Returns at once because OpenGLModule is null, leaving the variables as LoadGLLibraries
    // cleared them.
    glb::BindGLEntryPoints();
    EXPECT_EQ(glb::OpenGLModule, nullptr);
    EXPECT_EQ(Address(glb::gluPerspective), dlsym(glb::GLUModule, "gluPerspective"));
    EXPECT_NE(glb::gluGetString, nullptr);
    EXPECT_EQ(glb::glXGetProcAddressARB, nullptr);
    // With neither a proc-address function nor a module handle, the lookup ends in null instead of
    // calling dlsym with a null handle.
    EXPECT_EQ(glb::LookupGLEntry("glClear"), nullptr);
    // Earlier tests in the same process may have bound these variables, so this also shows that a
    // failed load clears old addresses.
    for (const auto* entry : Entries({glb::CoreGroups, glb::ExtensionGroups, glb::GLXGroups}))
        ASSERT_EQ(entry->read(), nullptr) << entry->name;
}

// Needs libGLU.so.1 installed on the machine that runs the tests; the GL side is still the fake.
TEST(Binding, TheRealGLUGivesAllItsNames) {
    ASSERT_TRUE(glb::LoadGLLibraries(FAKE_GL_PATH, "libGLU.so.1"));
    for (const auto* entry : Entries({glb::GLUGroups}))
        EXPECT_EQ(entry->read(), dlsym(glb::GLUModule, entry->name)) << entry->name;
    // A name the library lacks would be null on both sides of the comparison above, so this line
    // asks for a real address.
    EXPECT_NE(glb::gluBuild2DMipmaps, nullptr);
}

// dlopen on a library that is still loaded only raises its reference count and does not run its
// constructor again. The load counter therefore shows whether the old handle was really closed
// first.
TEST(Binding, ASecondCallFreesAndReloads) {
    const int loads = FakeLoads();
    ASSERT_TRUE(glb::LoadGLLibraries(FAKE_GL_PATH, MissingLibrary));
    ASSERT_TRUE(glb::LoadGLLibraries(FAKE_GL_PATH, MissingLibrary));
    // Two calls must give two constructor runs. Opening the library again before closing the old
    // handle would leave the count short.
    EXPECT_EQ(FakeLoads(), loads + 2);

    ASSERT_TRUE(glb::LoadGLLibraries(FAKE_GL_SECOND_PATH, MissingLibrary));
    // RTLD_NOLOAD returns a handle only for a library already in the process, so null means the
    // first build was really unloaded.
    EXPECT_EQ(dlopen(FAKE_GL_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(Address(glb::glXMakeCurrent), dlsym(glb::OpenGLModule, "glXMakeCurrent"));

    // Freed libraries leave nothing pointing into them.
    ASSERT_FALSE(glb::LoadGLLibraries(MissingLibrary, FAKE_GL_SECOND_PATH));
    EXPECT_EQ(glb::glXMakeCurrent, nullptr);
    EXPECT_NE(glb::gluPerspective, nullptr);
    EXPECT_FALSE(glb::LoadGLLibraries(MissingLibrary, MissingLibrary));
    // With both names missing, the last handle is closed too and nothing keeps the second build in
    // the process.
    EXPECT_EQ(dlopen(FAKE_GL_SECOND_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(glb::gluPerspective, nullptr);
}

// Binding must write null for names that are not found; skipping them would leave addresses from
// an earlier context or library in place.
TEST(Binding, RebindingOverwritesEveryVariable) {
    ASSERT_TRUE(glb::LoadGLLibraries(FAKE_GL_PATH, MissingLibrary));
    const auto entries = Entries({glb::CoreGroups, glb::ExtensionGroups});
    // Only the address of this variable is used, as a mark no lookup can return. The marked
    // variables must not be called before they are bound again.
    int sentinel = 0;
    for (const auto* entry : entries) entry->assign(&sentinel);
    glb::BindGLEntryPoints();
    for (const auto* entry : entries) ASSERT_NE(entry->read(), &sentinel) << entry->name;
    EXPECT_NE(glb::glActiveTextureARB, nullptr);
    EXPECT_NE(glb::glClear, nullptr);

    // The second library's proc-address function knows no extension.
    ASSERT_TRUE(glb::LoadGLLibraries(FAKE_GL_SECOND_PATH, MissingLibrary));
    // Loading another library only clears the core and extension variables, so they have to be
    // bound again before use.
    glb::BindGLEntryPoints();
    EXPECT_EQ(glb::glActiveTextureARB, nullptr);
    // The address must come from the library loaded now, not from the first build, which exports
    // the same name.
    EXPECT_EQ(Address(glb::glClear), dlsym(glb::OpenGLModule, "glClear"));
}

TEST(StartUp, FloatingPointExceptionsAreMasked) {
#ifdef __GLIBC__
    // Turns trapping on first, so the test does not pass merely because exceptions were masked
    // already. feenableexcept and fegetexcept are glibc extensions, hence the guard.
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    ASSERT_NE(fegetexcept(), 0);
    glb::MaskFloatingPointExceptions();
    EXPECT_EQ(fegetexcept(), 0);
#endif
    // volatile makes the divisions happen at run time; folded constants would not exercise the
    // floating-point unit. If a trap were still enabled, the process would get SIGFPE instead of
    // an infinity or a NaN.
    volatile double zero = 0.0;
    EXPECT_TRUE(std::isinf(1.0 / zero));
    EXPECT_TRUE(std::isnan(zero / zero));
}

} // namespace
