// GoogleTest comes before the Xlib headers, whose None macro it cannot take.
#include <gtest/gtest.h>

#include "gl_context.h"

#include "gl_binding_glx.h"
#include "gl_capabilities.h"
#include "x_error_trap.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using glb::DeviceContextKind;

// ---- the request record ----

TEST(PixelFormatRequest, FlagsFollowTheKindAndTheOptions) {
    // The expected words are sums of PFD bits: a window request starts at 0x20 + 0x04 = 0x24 and a
    // pixmap one at 0x20 + 0x08 = 0x28. All three options add 0x01, 0x10 and 0x02 to the window
    // value, giving 0x37.
    struct Case {
        DeviceContextKind kind;
        glb::TGLContextOptions options;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {DeviceContextKind::Window, 0, 0x24},
        {DeviceContextKind::Window, glb::coDoubleBuffer, 0x25},
        {DeviceContextKind::Window, glb::coDoubleBuffer | glb::coGDI | glb::coStereo, 0x37},
        {DeviceContextKind::Pixmap, 0, 0x28},
        {DeviceContextKind::Pixmap, glb::coStereo, 0x2A},
    };
    for (const Case& c : cases) {
        // The five counts all differ, so a count stored in the wrong field would show up below.
        const auto request = glb::PixelFormatRequest(c.kind, c.options, 32, 24, 8, 64, 2, 0);
        EXPECT_EQ(request.dwFlags, c.flags) << int(c.options);
        EXPECT_EQ(request.nSize, 40);
        EXPECT_EQ(request.nVersion, 1);
        EXPECT_EQ(request.iPixelType, glb::PFD_TYPE_RGBA);
        EXPECT_EQ(request.cColorBits, 32);
        EXPECT_EQ(request.cDepthBits, 24);
        EXPECT_EQ(request.cStencilBits, 8);
        EXPECT_EQ(request.cAccumBits, 64);
        EXPECT_EQ(request.cAuxBuffers, 2);
        // None of these terms can be negative, so a zero sum proves that each of the fields was
        // left at zero.
        EXPECT_EQ(request.cRedBits + request.cAlphaBits + request.cAccumRedBits + request.dwLayerMask, 0u);
    }
}

TEST(PixelFormatRequest, LayerSignChoosesThePlane) {
    // Each pair is a layer and its expected plane byte; magnitudes above 1 check that only the
    // sign matters.
    const std::pair<int, int> cases[] = {{0, 0}, {2, 1}, {1, 1}, {-3, 255}, {-1, 255}};
    for (auto [layer, type] : cases) {
        const auto request = glb::PixelFormatRequest(DeviceContextKind::Window, 0, 32, 24, 0, 0, 0, layer);
        EXPECT_EQ(request.iLayerType, type) << layer;
        const auto attributes = glb::FBConfigAttributes(request);
        // The search passes over names and values alike, which works because no count used here
        // equals GLX_LEVEL. The value sits right after the name, at level[1].
        const auto level = std::find(attributes.begin(), attributes.end(), GLX_LEVEL);
        ASSERT_NE(level, attributes.end());
        EXPECT_EQ(level[1], layer == 0 ? 0 : layer > 0 ? 1 : -1);
    }
}

TEST(PixelFormatRequest, CountsOutsideAByteThrowARangeError) {
    for (int position = 0; position < 5; ++position)
        for (int bad : {256, -1, 100000}) {
            // The array is rebuilt on each pass, so exactly one count is out of range and the
            // exception can be put down to that position.
            int counts[5] = {32, 24, 0, 0, 0};
            counts[position] = bad;
            EXPECT_THROW(glb::PixelFormatRequest(DeviceContextKind::Window, 0, counts[0], counts[1], counts[2],
                                                 counts[3], counts[4], 0),
                         glb::ERangeError)
                << position << " " << bad;
        }
    // 255 is the largest value a byte holds and must still be accepted in all five positions.
    EXPECT_NO_THROW(glb::PixelFormatRequest(DeviceContextKind::Window, 0, 255, 255, 255, 255, 255, 0));
}

TEST(PixelFormatRequest, BecomesGLXAttributes) {
    const auto attributes = glb::FBConfigAttributes(
        glb::PixelFormatRequest(DeviceContextKind::Window, glb::coDoubleBuffer, 32, 24, 8, 64, 2, 0));
    // Name and value pairs plus the closing None give an odd length.
    ASSERT_EQ(attributes.size() % 2, 1u);
    EXPECT_EQ(attributes.back(), None);
    const std::pair<int, int> expected[] = {{GLX_RENDER_TYPE, GLX_RGBA_BIT},
                                            {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT},
                                            {GLX_DOUBLEBUFFER, True},
                                            {GLX_STEREO, False},
                                            {GLX_BUFFER_SIZE, 32},
                                            {GLX_DEPTH_SIZE, 24},
                                            {GLX_STENCIL_SIZE, 8},
                                            {GLX_ACCUM_RED_SIZE, 16},
                                            {GLX_ACCUM_ALPHA_SIZE, 16},
                                            {GLX_AUX_BUFFERS, 2},
                                            {GLX_LEVEL, 0}};
    for (auto [name, value] : expected) {
        bool found = false;
        // Stepping by two compares names only, so a value that happens to equal a name's number is
        // not mistaken for it. The found flag separates a missing attribute from a wrong value.
        for (std::size_t i = 0; i + 1 < attributes.size(); i += 2)
            if (attributes[i] == name) {
                EXPECT_EQ(attributes[i + 1], value) << std::hex << name;
                found = true;
            }
        EXPECT_TRUE(found) << std::hex << name;
    }
    const auto pixmap =
        glb::FBConfigAttributes(glb::PixelFormatRequest(DeviceContextKind::Pixmap, 0, 24, 0, 0, 0, 0, 0));
    // Indexes 3 and 5 are the values of the second and third pairs, the drawable type and double
    // buffering, so this check depends on the order in FBConfigAttributes.
    EXPECT_EQ(pixmap[3], GLX_PIXMAP_BIT);
    EXPECT_EQ(pixmap[5], False);
}

// ---- real contexts under Xvfb with Mesa ----

// An X server of the test's own, on a display number it chooses itself.
class Xvfb {
public:
    // Starts the server as a child process and waits until it reports its display number through a
    // pipe. If the pipe, the fork or the exec fails, the name stays empty, which the fixture's
    // SetUp checks.
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            // It tells of each display number it finds taken.
            if (FILE* quiet = std::freopen("/dev/null", "w", stderr)) (void)quiet;
            // The write end stays open across the exec, so the server can be given its descriptor
            // number as text.
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            // Reached only if the exec failed. _exit ends the child without running the exit
            // handlers or flushing the buffers it inherited from the test process.
            _exit(127);
        }
        // The parent must give up its copy of the write end; otherwise the read below would never
        // see end of file if the child died without writing a number.
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        // A reported 99 becomes the display name ":99".
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        // The guard matters because kill with a pid of -1 would signal every process the user may
        // reach. waitpid then reaps the child so that no zombie remains.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Name() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A plain X window (or a pixmap) as the device context: it is created for the
// first config set, and keeps it.
class XDeviceContext : public glb::GLDeviceContext {
public:
    XDeviceContext(Display* display, DeviceContextKind kind = DeviceContextKind::Window)
        : display_(display), kind_(kind) {}
    // Dependents go first: the GLX pixmap before the pixmap it wraps, the window before its
    // colormap. Only what was made is freed, and the display must still be open.
    ~XDeviceContext() override {
        if (glxPixmap_) glb::glXDestroyPixmap(display_, glxPixmap_);
        if (pixmap_) XFreePixmap(display_, pixmap_);
        if (window_) XDestroyWindow(display_, window_);
        if (colormap_) XFreeColormap(display_, colormap_);
    }
    Display* XDisplay() const override { return display_; }
    int XScreen() const override { return DefaultScreen(display_); }
    // Returns 0 until SetPixelFormat has made a surface.
    GLXDrawable Drawable() const override { return kind_ == DeviceContextKind::Pixmap ? glxPixmap_ : window_; }
    DeviceContextKind GetObjectType() const override { return kind_; }
    int GetPixelFormat() const override { return format_; }
    // The first successful call makes the surface for that config; later calls succeed only for
    // the same ID. Each call is counted, refused ones included.
    bool SetPixelFormat(int fbConfigId) override {
        ++setCalls;
        if (format_ != 0) return fbConfigId == format_;
        GLXFBConfig config = glb::FBConfigById(display_, XScreen(), fbConfigId);
        // format_ is still 0 here, so the object remains without a format after this failure.
        if (!config) return false;
        const Window root = RootWindow(display_, XScreen());
        if (kind_ == DeviceContextKind::Pixmap) {
            // Pixmap configs need no visual; the pixmap takes the config's depth.
            int depth = 0;
            glb::glXGetFBConfigAttrib(display_, config, GLX_BUFFER_SIZE, &depth);
            pixmap_ = XCreatePixmap(display_, root, 64, 48, depth);
            glxPixmap_ = glb::glXCreatePixmap(display_, config, pixmap_, nullptr);
        } else {
            // The window must have the visual that belongs to the config, or the context could not
            // be made current on it.
            XVisualInfo* visual = glb::glXGetVisualFromFBConfig(display_, config);
            if (!visual) return false;
            colormap_ = XCreateColormap(display_, root, visual->visual, AllocNone);
            // The zeroed attributes also supply the border pixel named in the mask. Without it a
            // window whose depth differs from its parent's would be refused with BadMatch.
            XSetWindowAttributes attributes{};
            attributes.colormap = colormap_;
            window_ = XCreateWindow(display_, root, 0, 0, 64, 48, 0, visual->depth, InputOutput, visual->visual,
                                    CWColormap | CWBorderPixel, &attributes);
            XFree(visual);
            XMapWindow(display_, window_);
        }
        // Waits until the server has handled the queued requests, so any error arrives here and
        // the surface exists before GLX uses it.
        XSync(display_, False);
        format_ = fbConfigId;
        return true;
    }
    int setCalls = 0;

private:
    Display* display_;
    DeviceContextKind kind_;
    Window window_ = 0;
    Colormap colormap_ = 0;
    Pixmap pixmap_ = 0;
    GLXPixmap glxPixmap_ = 0;
    // 0 means that no format has been set yet.
    int format_ = 0;
};

// Counts the choices while passing them on to the real entry point.
decltype(glb::glXChooseFBConfig) RealChooseFBConfig = nullptr;
// Reset by SetUp, so the count covers a single test.
int ChooseCalls = 0;
GLXFBConfig* CountingChooseFBConfig(Display* display, int screen, const int* attributes, int* count) {
    ++ChooseCalls;
    return RealChooseFBConfig(display, screen, attributes, count);
}

// One X server is shared by the whole suite, while each test reloads the libraries and opens its
// own display connection. The choosing entry point is replaced by the counting one, which lets
// tests prove that a failure came before any choice.
class RealContext : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new Xvfb;
        setenv("DISPLAY", server_->Name().c_str(), 1);
    }
    static void TearDownTestSuite() { delete server_; }

    void SetUp() override {
        ASSERT_FALSE(server_->Name().empty()) << "Xvfb did not start";
        ASSERT_TRUE(glb::LoadGLLibraries("libGL.so.1", "libGLU.so.1"));
        display_ = XOpenDisplay(server_->Name().c_str());
        ASSERT_NE(display_, nullptr);
        // The real pointer must be saved before it is replaced; if the saved pointer were the
        // counter itself, the counter would call itself endlessly.
        RealChooseFBConfig = glb::glXChooseFBConfig;
        glb::glXChooseFBConfig = &CountingChooseFBConfig;
        ChooseCalls = 0;
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, so the display may still be null.
        // A test's local device contexts are already destroyed by now and have used the open
        // connection.
        if (display_) XCloseDisplay(display_);
    }

    // Reads an attribute of the config actually set on dc, not of the request. A failed query
    // leaves -1.
    int Attribute(const glb::GLDeviceContext& dc, int name) {
        int value = -1;
        glb::glXGetFBConfigAttrib(display_, glb::FBConfigById(display_, dc.XScreen(), dc.GetPixelFormat()), name,
                                  &value);
        return value;
    }

    static inline Xvfb* server_ = nullptr;
    Display* display_ = nullptr;
};

TEST_F(RealContext, TheViewersContextIsMadeCurrentAndDraws) {
    XDeviceContext dc(display_);
    GLXContext context = glb::CreateGLContext(dc, glb::coDoubleBuffer, 32, 24, 0, 0, 0, 0);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(dc.Drawable(), 0u);
    EXPECT_EQ(Attribute(dc, GLX_DOUBLEBUFFER), True);
    // GLX treats the requested sizes as minimums, so a config may offer more; double buffering and
    // the level must match exactly.
    EXPECT_GE(Attribute(dc, GLX_DEPTH_SIZE), 24);
    EXPECT_GE(Attribute(dc, GLX_BUFFER_SIZE), 32);
    EXPECT_EQ(Attribute(dc, GLX_LEVEL), 0);

    glb::ActivateGLContext(dc, context);
    EXPECT_EQ(glb::glXGetCurrentContext(), context);
    ASSERT_NE(glb::glGetString, nullptr);
    const auto* version = reinterpret_cast<const char*>(glb::glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    int major = 0, minor = 0;
    glb::ParseGLVersion(version, major, minor);
    // The two numbers are joined for one comparison: 1.4 gives 14 and 4.5 gives 45.
    EXPECT_GE(major * 10 + minor, 14) << version;
    EXPECT_TRUE(glb::HasGL1_4);
    EXPECT_TRUE(glb::HasGLU1_3);
    EXPECT_TRUE(glb::HasGL_ARB_multitexture);

    // The bound entry points really draw: the back buffer holds the clear colour.
    glb::glViewport(0, 0, 64, 48);
    glb::glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glb::glClear(GL_COLOR_BUFFER_BIT);
    glb::glReadBuffer(GL_BACK);
    GLubyte pixel[4] = {};
    // The buffer starts as zeros, so the two 255 values can only come from the magenta just
    // cleared.
    glb::glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255);
    glb::glXSwapBuffers(display_, dc.Drawable());

    // A second activation rebinds and rereads.
    glb::glClear = nullptr;
    glb::HasGL1_4 = false;
    glb::ActivateGLContext(dc, context);
    EXPECT_NE(glb::glClear, nullptr);
    EXPECT_TRUE(glb::HasGL1_4);

    // The context is released before it is destroyed, because GLX puts off the destruction of a
    // context that is still current.
    glb::DeactivateGLContext();
    EXPECT_EQ(glb::glXGetCurrentContext(), nullptr);
    glb::glXDestroyContext(display_, context);
}

TEST_F(RealContext, APixmapGetsAPixmapFormat) {
    XDeviceContext dc(display_, DeviceContextKind::Pixmap);
    GLXContext context = glb::CreateGLContext(dc, 0, 24, 16, 0, 0, 0, 0);
    // Tested as a bit, since a config may support windows as well as pixmaps.
    EXPECT_NE(Attribute(dc, GLX_DRAWABLE_TYPE) & GLX_PIXMAP_BIT, 0);
    EXPECT_EQ(Attribute(dc, GLX_DOUBLEBUFFER), False);
    glb::ActivateGLContext(dc, context);
    EXPECT_EQ(glb::glXGetCurrentDrawable(), dc.Drawable());
    EXPECT_NE(glb::glGetString(GL_VERSION), nullptr);
    glb::DeactivateGLContext();
    glb::glXDestroyContext(display_, context);
}

TEST_F(RealContext, AnUnchangedFormatIsNotSetAgain) {
    XDeviceContext dc(display_);
    GLXContext first = glb::CreateGLContext(dc, glb::coDoubleBuffer, 32, 24, 0, 0, 0, 0);
    // The same request chooses the same config ID, which equals the format already set, so
    // CreateGLContext skips SetPixelFormat and the count stays at 1.
    GLXContext second = glb::CreateGLContext(dc, glb::coDoubleBuffer, 32, 24, 0, 0, 0, 0);
    EXPECT_EQ(dc.setCalls, 1);
    EXPECT_NE(first, second);
    // A window keeps its first format: a different one fails.
    try {
        // Without coDoubleBuffer a single-buffered config is chosen, whose ID differs from the one
        // set. SetPixelFormat is therefore called, raising the count to 2, and refuses.
        glb::CreateGLContext(dc, 0, 32, 24, 0, 0, 0, 0);
        ADD_FAILURE() << "a second format was set";
    } catch (const glb::EOSError& error) {
        EXPECT_EQ(error.Call(), "SetPixelFormat");
        EXPECT_FALSE(error.SystemText().empty());
    }
    EXPECT_EQ(dc.setCalls, 2);
    glb::glXDestroyContext(display_, first);
    glb::glXDestroyContext(display_, second);
}

TEST_F(RealContext, ACountAbove255ThrowsBeforeAnyChoice) {
    XDeviceContext dc(display_);
    EXPECT_THROW(glb::CreateGLContext(dc, glb::coDoubleBuffer, 32, 256, 0, 0, 0, 0), glb::ERangeError);
    // The -1 is the auxiliary buffer count, the last one checked, so this shows that the whole set
    // is verified before a config is chosen.
    EXPECT_THROW(glb::CreateGLContext(dc, glb::coDoubleBuffer, 32, 24, 0, 0, -1, 0), glb::ERangeError);
    EXPECT_EQ(ChooseCalls, 0);
    EXPECT_EQ(dc.setCalls, 0);
    EXPECT_EQ(dc.Drawable(), 0u);
}

TEST_F(RealContext, FailuresCarryTheCallAndTheSystemText) {
    XDeviceContext invalid(display_, DeviceContextKind::Invalid);
    try {
        glb::CreateGLContext(invalid, glb::coDoubleBuffer, 32, 24, 0, 0, 0, 0);
        ADD_FAILURE() << "no error";
    } catch (const glb::EOSError& error) {
        EXPECT_EQ(error.Call(), "GetObjectType");
    }
    // The invalid kind is rejected before the request is built, so no config was looked for.
    EXPECT_EQ(ChooseCalls, 0);

    XDeviceContext dc(display_);
    try {
        glb::CreateGLContext(dc, glb::coDoubleBuffer, 32, 24, 0, 0, 200, 0); // no config has 200 aux buffers
        ADD_FAILURE() << "no error";
    } catch (const glb::EOSError& error) {
        EXPECT_EQ(error.Call(), "glXChooseFBConfig");
        // The message is the call, a colon and a blank, then the system text.
        EXPECT_EQ(std::string(error.what()), "glXChooseFBConfig: " + error.SystemText());
    }
    EXPECT_EQ(dc.setCalls, 0);
}

// A surface that cannot be made.
class RefusedSurface : public XDeviceContext {
public:
    using XDeviceContext::XDeviceContext;
    // Refuses each format without making a surface, which drives CreateGLContext into its
    // SetPixelFormat failure after a successful choice.
    bool SetPixelFormat(int) override {
        ++setCalls;
        return false;
    }
};

TEST_F(RealContext, ARefusedFormatThrowsAndCreatesNothing) {
    RefusedSurface dc(display_);
    try {
        glb::CreateGLContext(dc, glb::coDoubleBuffer, 32, 24, 0, 0, 0, 0);
        ADD_FAILURE() << "no error";
    } catch (const glb::EOSError& error) {
        EXPECT_EQ(error.Call(), "SetPixelFormat");
        // The refusal is a plain false and not an X error, so the generic text is reported.
        EXPECT_EQ(error.SystemText(), glb::GenericFailure);
    }
    EXPECT_EQ(dc.setCalls, 1);
}

TEST_F(RealContext, AnXErrorInATrapGivesItsTextAndGoesNoFurther) {
    const Window noWindow = 0x7fffffff;
    {
        glb::XErrorTrap trap(display_);
        XMapWindow(display_, noWindow); // swallowed: the default handler would end the process
    }
    try {
        glb::XErrorTrap trap(display_);
        XMapWindow(display_, noWindow);
        // XMapWindow gets no reply, so its error arrives only later. The values checked below
        // require the trap to have collected it by the time Fail builds the exception.
        trap.Fail("XMapWindow");
    } catch (const glb::EOSError& error) {
        EXPECT_EQ(error.Call(), "XMapWindow");
        EXPECT_EQ(error.ErrorCode(), BadWindow);
        EXPECT_NE(error.SystemText().find("BadWindow"), std::string::npos) << error.SystemText();
    }
    glb::XErrorTrap trap(display_);
    // No request failed in this trap, yet Fail must still throw.
    EXPECT_THROW(trap.Fail("nothing"), glb::EOSError);
}

TEST_F(RealContext, WithoutTheGLLibraryNothingUnboundIsCalled) {
    EXPECT_FALSE(glb::LoadGLLibraries("libzenivo-missing.so.1", "libGLU.so.1"));
    XDeviceContext dc(display_);
    EXPECT_THROW(glb::CreateGLContext(dc, glb::coDoubleBuffer, 32, 24, 0, 0, 0, 0), glb::EOSError);
    // The null context is never used: without the library ActivateGLContext returns before it
    // touches either argument.
    glb::ActivateGLContext(dc, nullptr);
    glb::DeactivateGLContext();
    EXPECT_EQ(dc.setCalls, 0);
    EXPECT_EQ(glb::glGetString, nullptr);
}

} // namespace
