// A real OpenGL context for unit tests: Mesa through EGL with no surface,
// so no display is needed.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>

// Gives each derived test a fresh context, current from before its body until after it, so GL
// state set in one test does not carry into the next. With no surface bound there is no default
// framebuffer; state queries still work.
class GlContext : public ::testing::Test {
protected:
    void SetUp() override {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        ASSERT_NE(getDisplay, nullptr);
        display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        ASSERT_TRUE(eglInitialize(display, nullptr, nullptr)) << std::hex << eglGetError();
        // Must precede eglCreateContext, which makes a context for the bound API; EGL's default is
        // OpenGL ES.
        ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
        ASSERT_NE(context, EGL_NO_CONTEXT) << std::hex << eglGetError();
        ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));
    }
    void TearDown() override {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        // GoogleTest runs TearDown even when an assertion stopped SetUp early, so there may be no
        // context yet.
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        eglTerminate(display);
    }

    // Column-major, as GL returns it: a translation's x, y, z are at m[12], m[13], m[14]. An
    // invalid enum leaves the zeros.
    static std::array<GLfloat, 16> matrix(GLenum which) {
        std::array<GLfloat, 16> m{};
        glGetFloatv(which, m.data());
        return m;
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};
