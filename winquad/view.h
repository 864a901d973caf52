// Viewport and projection of the scene window.
#pragma once

struct Viewport {
    int width;
    int height;
    double aspect;
};

// A height of 0 (a window shrunk to nothing) is taken as 1, so the aspect stays finite.
Viewport viewportFor(int width, int height);

// Viewport, a 45-degree perspective from 0.1 to 100, identity model-view.
void resizeScene(int width, int height);
