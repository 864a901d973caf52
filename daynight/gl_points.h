// The sink that turns blended pixels into GL points, one per pixel, inside
// the glBegin(GL_POINTS) of blendDisplay.
#pragma once

#include <GL/gl.h>

struct GlPoints {
    // The current colour, as bytes 0..255; the next vertex takes it.
    void color(GLubyte r, GLubyte g, GLubyte b) { glColor3ub(r, g, b); }
    // One point at the pixel's place in the 1024 x 512 projection.
    void point(int column, int row) { glVertex2i(column, row); }
};
