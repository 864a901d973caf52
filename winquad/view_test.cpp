// resizeScene on a real OpenGL context.
#include "view.h"

#include "gl_test_context.h"

#include <cmath>

namespace {

// Cotangent of half the 45-degree field of view, about 2.414: the vertical scale gluPerspective
// puts in element 5, and divides by the aspect for element 0.
const float focal = 1.0f / std::tan(22.5f * 3.14159265f / 180.0f);

} // namespace

TEST(Viewport, HeightZeroIsTakenAsOne) {
    const Viewport flat = viewportFor(640, 0);
    EXPECT_EQ(flat.width, 640);
    EXPECT_EQ(flat.height, 1);
    EXPECT_EQ(flat.aspect, 640.0);
    const Viewport normal = viewportFor(640, 480);
    EXPECT_EQ(normal.height, 480);
    EXPECT_DOUBLE_EQ(normal.aspect, 4.0 / 3.0);
}

TEST_F(GlContext, HeightZeroGivesAViewportOfHeightOneAndNoError) {
    resizeScene(640, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 1);
    // With the height taken as 1 the aspect is 640, so element 0 is about 0.0038; a division by
    // zero would show up here as a value that is not finite.
    const auto projection = matrix(GL_PROJECTION_MATRIX);
    for (GLfloat v : projection) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(projection[0], focal / 640.0f, 1e-6f);
    EXPECT_NEAR(projection[5], focal, 1e-5f);
}

TEST_F(GlContext, PerspectiveOfTheWindowAndModelViewLeftSelected) {
    glMatrixMode(GL_MODELVIEW);
    // Spoils the model-view matrix first, so the identity found at the end must come from
    // resizeScene.
    glTranslatef(1, 2, 3);
    resizeScene(640, 480);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    const auto p = matrix(GL_PROJECTION_MATRIX);
    // 0.75 is 480 / 640, the inverse of the aspect, giving about 1.811.
    EXPECT_NEAR(p[0], focal * 0.75f, 1e-5f);
    EXPECT_NEAR(p[5], focal, 1e-5f);
    const float nearPlane = 0.1f, farPlane = 100.0f;
    // Elements 10 and 14 map depth 0.1 to -1 and depth 100 to 1; they are about -1.002 and
    // -0.2002.
    EXPECT_NEAR(p[10], (farPlane + nearPlane) / (nearPlane - farPlane), 1e-5f);
    EXPECT_NEAR(p[14], 2 * farPlane * nearPlane / (nearPlane - farPlane), 1e-5f);
    EXPECT_EQ(p[11], -1.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    const auto modelView = matrix(GL_MODELVIEW_MATRIX);
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(modelView[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
