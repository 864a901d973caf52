// A slider widget for GLUT programs: each slider is a sub-window of an
// application window and reports its value, in [0, 1], to a callback.
// "vusk" is the widget's prefix: every routine starts with vusk (internal
// ones with _vusk), so none clashes with a name of the program using it.
#pragma once

using VuskCallback = void (*)(float value);

// x, y, width, height in GLUT window coordinates (origin top left). A negative
// x or y places the slider from the parent's far edge; a negative width or
// height is the parent's size less that many pixels, less the position.
// Returns the GLUT window number of the slider; the parent is current after.
int vuskHorizontalSlider(int parent, int x, int y, int width, int height, float value, VuskCallback callback);
int vuskVerticalSlider(int parent, int x, int y, int width, int height, float value, VuskCallback callback);

// Call from the parent's reshape callback with its new size.
void vuskReshape(int width, int height);
