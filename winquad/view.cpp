/*
 * Turns a window size into GL state: resizeScene takes its corrected size from viewportFor, needs
 * a current context, and selects the model-view matrix last for later drawing.
 */
#include "view.h"

#include <GL/gl.h>
#include <GL/glu.h>

Viewport viewportFor(int width, int height) {
    if (height == 0) height = 1;
    return {width, height, static_cast<double>(width) / height};
}

void resizeScene(int width, int height) {
    const Viewport view = viewportFor(width, height);
    glViewport(0, 0, view.width, view.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Vertical field of view 45 degrees, the window's aspect, depth 0.1..100.
    gluPerspective(45.0, view.aspect, 0.1f, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
