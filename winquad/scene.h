// The scene: the picture "data/texture/image2.jpg" as a mipmapped texture on
// a square, drawn every frame.
#pragma once

#include <GL/gl.h>

#include <memory>

#include "jpeg_image.h"

struct JpegImageRelease {
    void operator()(tImageJPG* image) const;
};
using JpegImagePtr = std::unique_ptr<tImageJPG, JpegImageRelease>;

// Rows bottom-up; null (after the "Error loading jpg file." box) when the
// file cannot be opened.
JpegImagePtr loadJpegImage(const char* path);
// Makes names[slot] a texture of the picture; a null path leaves it alone.
// A picture that cannot be opened ends the program with status 1.
void createJpegTexture(GLuint names[], const char* path, int slot);

bool initScene();
bool drawScene();

// Provided by the program: the "Error loading jpg file." box over the window.
void reportMissingPicture();
