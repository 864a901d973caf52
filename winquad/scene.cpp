#include "scene.h"

#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>

#include "regular_file.h"

namespace {

GLuint textureNames[1];

struct Corner {
    GLfloat s, t;
    GLfloat x, y, z;
};
// Texture row t = 0 is the picture's bottom row (decoded bottom-up).
constexpr Corner square[] = {
    {0, 1, -1, 1, 0},
    {0, 0, -1, -1, 0},
    {1, 0, 1, -1, 0},
    {1, 1, 1, 1, 0},
};

} // namespace

void JpegImageRelease::operator()(tImageJPG* image) const {
    delete[] image->data;
    delete image;
}

JpegImagePtr loadJpegImage(const char* path) {
    // Only a regular file: a named pipe would hold the program in its open.
    std::FILE* file = openRegularFile(path);
    if (file == nullptr) {
        std::fprintf(stderr, "winquad: %s: %s\n", path, fileKindReason(path).c_str());
        reportMissingPicture();
        return nullptr;
    }
    JpegImagePtr image(new tImageJPG{});
    decodeJpegImage(file, *image, RowOrder::BottomUp);
    std::fclose(file);
    return image;
}

void createJpegTexture(GLuint names[], const char* path, int slot) {
    if (path == nullptr) return;
    JpegImagePtr image = loadJpegImage(path);
    if (!image) std::exit(1);

    glGenTextures(1, &names[slot]);
    glBindTexture(GL_TEXTURE_2D, names[slot]);
    // The decoded rows are packed (3 bytes a pixel, no padding); the initial
    // alignment of 4 would misread every width that is not a multiple of 4.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Scales the picture to powers of two if need be and uploads every level
    // down to 1 x 1, each half the last; 3 components (RGB) stored.
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image->sizeX, image->sizeY, GL_RGB, GL_UNSIGNED_BYTE, image->data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // Drawn smaller: the one level nearest in size, sampled bilinearly (no blend between levels).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    // Drawn larger: level 0, bilinearly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

bool initScene() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    // The farthest depth, so the first thing drawn at a pixel passes the test.
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // LEQUAL: something drawn again at the same depth still shows.
    glDepthFunc(GL_LEQUAL);
    // Texture coordinates interpolated with perspective, so a slanted square's picture does not bend.
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    createJpegTexture(textureNames, "data/texture/image2.jpg", 0);
    return true;
}

bool drawScene() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // The 2 x 2 square 5 units in front of the eye, inside the 45-degree view.
    glTranslatef(0.0f, 0.0f, -5.0f);
    glBindTexture(GL_TEXTURE_2D, textureNames[0]);
    glBegin(GL_QUADS);
    for (const Corner& c : square) {
        glTexCoord2f(c.s, c.t);
        glVertex3f(c.x, c.y, c.z);
    }
    glEnd();
    return true;
}
