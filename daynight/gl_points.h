// The sink that turns blended pixels into GL points, one per pixel.
#pragma once

#include <GL/gl.h>

struct GlPoints {
    void color(GLubyte r, GLubyte g, GLubyte b) { glColor3ub(r, g, b); }
    void point(int column, int row) { glVertex2i(column, row); }
};
