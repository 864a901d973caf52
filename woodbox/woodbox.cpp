// woodbox: the unit cube with three textured faces (wood from "wood.raw", a
// portrait from "Yoda.jpg", a computed grey pattern) and three coloured axes.
// Keys move the eye and turn the cube; each key prints the new values.
//
// Reading path: makeTexture (one texture object, its filters and wrap
// modes), then display (camera, lit textured faces, a fan in outline, an
// unlit face), then the set-up at the end of main (depth test, light 0).
// docs/techniques.md walks through it.
#include <csignal>
#include <cstdio>
#include <vector>

#include <GL/freeglut.h>

#include "file_or_exit.h"
#include "jpeg_image.h"
#include "program_info.h"

namespace {

// ---- State ------------------------------------------------------------------

double xViewer = 3.0, yViewer = 3.0, zViewer = 10.0;
float theta[3] = {0, 0, 0}; // degrees about x, y and z, each kept in 0..360
GLuint texture1;            // wood
GLuint texture2;            // portrait
GLuint texture3;            // pattern

constexpr int kTextureSide = 256;
constexpr std::size_t kTextureBytes = kTextureSide * kTextureSide * 3;

struct EyeKey {
    unsigned char key;
    double* coordinate;
    double step;
};
const EyeKey eyeKeys[] = {
    {'x', &xViewer, 0.5},  {'X', &xViewer, -0.5}, {'y', &yViewer, 0.5},
    {'Y', &yViewer, -0.5}, {'z', &zViewer, 0.5},  {'Z', &zViewer, -0.5},
};

struct AngleKey {
    unsigned char key;
    int axis;
    float step;
};
const AngleKey angleKeys[] = {
    {'1', 0, 2}, {'!', 0, -2}, {'2', 1, 2}, {'@', 1, -2}, {'3', 2, 2}, {'#', 2, -2},
};

struct Axis {
    GLfloat colour[3];
    GLfloat end[3];
};
const Axis axes[] = {
    {{1, 0, 0}, {3, 0, 0}},
    {{0, 1, 0}, {0, 3, 0}},
    {{0, 0, 1}, {0, 0, 3}},
};

struct TexturedCorner {
    GLfloat s, t;
    GLfloat x, y, z;
};
struct TexturedFace {
    GLfloat normal[3];
    const GLuint* texture;
    TexturedCorner corners[4];
};
const TexturedFace texturedFaces[] = {
    {{0, 0, 1}, &texture2, {{0, 0, 0, 0, 1}, {1, 0, 1, 0, 1}, {1, 1, 1, 1, 1}, {0, 1, 0, 1, 1}}}, // z = 1
    {{0, 1, 0}, &texture3, {{0, 0, 0, 1, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, 1, 1}, {0, 1, 0, 1, 1}}}, // y = 1
    {{1, 0, 0}, &texture1, {{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, 1, 1}, {0, 1, 1, 0, 1}}}, // x = 1
};

// z = 0: lit, untextured.
const GLfloat backFace[4][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
// y = 0: a lit fan drawn as lines; it ends on the centre again, so its last
// triangle is empty.
const GLfloat fanFace[10][3] = {
    {0.5, 0, 0.5}, {0.5, 0, 1}, {0, 0, 1},   {0, 0, 0.5}, {0, 0, 0},
    {0.5, 0, 0},   {1, 0, 0},   {1, 0, 0.5}, {1, 0, 1},   {0.5, 0, 0.5},
};
// x = 0: unlit, one colour a corner.
struct ColouredCorner {
    GLfloat colour[3];
    GLfloat vertex[3];
};
const ColouredCorner sideFace[4] = {
    {{1, 0, 0}, {0, 0, 0}},
    {{0, 1, 0}, {0, 0, 1}},
    {{0, 0, 1}, {0, 1, 1}},
    {{1, 1, 1}, {0, 1, 0}},
};

// ---- Start-up ---------------------------------------------------------------

const ProgramInfo info{.name = "woodbox",
                       .usage =
                           "usage: woodbox [GLUT options]\n"
                           "Shows a cube textured from wood.raw and Yoda.jpg in the current folder.\n"
                           "Keys x X y Y z Z move the eye, 1 ! 2 @ 3 # turn the cube.\n",
                       .options = GlutOptions,
                       .singleDash = true,
                       .listTitle = "GLUT options:"};

void makeTexture(GLuint& name, const unsigned char* pixels) {
    glGenTextures(1, &name);
    // The parameters below belong to the texture bound here, not to the context.
    glBindTexture(GL_TEXTURE_2D, name);
    // LINEAR blends the four nearest texels when the face is drawn larger than the picture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // No mipmaps are made, so the minification filter must not ask for them
    // (the initial GL_NEAREST_MIPMAP_LINEAR would leave the texture unusable, drawn white).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // REPEAT tiles the picture for coordinates outside 0..1; the faces use 0..1 only.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Level 0, stored as RGB, from 256 x 256 RGB bytes; GL keeps its own copy.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kTextureSide, kTextureSide, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
}

void initializeTextures() {
    // Zero-filled and read byte-wise: a short file is no error, the rest of
    // the picture stays black.
    std::vector<unsigned char> woodImage(kTextureBytes, 0);
    readAllOrExit(openOrExit("wood.raw"), woodImage.data(), woodImage.size(), "wood.raw");
    makeTexture(texture1, woodImage.data());

    std::FILE* file = openOrExit("Yoda.jpg");
    tImageJPG pImgData;
    decodeJpegImage(file, pImgData, RowOrder::BottomUp);
    std::fclose(file);
    // Pictures of any size go to the texture at its one size.
    std::vector<unsigned char> portraitImage(kTextureBytes);
    scaleJpegImage(pImgData, portraitImage.data(), kTextureSide, kTextureSide);
    delete[] pImgData.data;
    makeTexture(texture2, portraitImage.data());

    std::vector<unsigned char> patternImage(kTextureBytes);
    for (int i = 0; i < kTextureSide; ++i)
        for (int j = 0; j < kTextureSide; ++j) {
            unsigned char* pixel = &patternImage[(i * kTextureSide + j) * 3];
            pixel[0] = pixel[1] = pixel[2] = static_cast<unsigned char>((i | j) % 255);
        }
    makeTexture(texture3, patternImage.data());
}

// ---- Callbacks --------------------------------------------------------------

void display() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A narrow 17-degree lens, aspect fixed at 1 (a non-square window stretches), depth 1..20.
    gluPerspective(17, 1.0, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The eye at the keys' position, looking at the origin, y up.
    gluLookAt(xViewer, yViewer, zViewer, 0, 0, 0, 0, 1, 0);
    // Turns of the cube (not of the eye), applied to the vertices z first, then y, then x.
    glRotatef(theta[0], 1, 0, 0);
    glRotatef(theta[1], 0, 1, 0);
    glRotatef(theta[2], 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Unlit, a vertex shows the glColor given; lit, the colour comes from light and material.
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    for (const Axis& axis : axes) {
        glColor3fv(axis.colour);
        glVertex3f(0, 0, 0);
        glVertex3fv(axis.end);
    }
    glEnd();
    glEnable(GL_LIGHTING);

    // No glTexEnv call: the initial GL_MODULATE multiplies each texel by the
    // lit colour, so the light shades the pictures too.
    for (const TexturedFace& face : texturedFaces) {
        // The light's angle to this normal sets the face's brightness.
        glNormal3fv(face.normal);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, *face.texture);
        glBegin(GL_QUADS);
        for (const TexturedCorner& c : face.corners) {
            glTexCoord2f(c.s, c.t);
            glVertex3f(c.x, c.y, c.z);
        }
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }

    glNormal3f(0, 0, -1);
    glBegin(GL_QUADS);
    for (const auto& v : backFace) glVertex3fv(v);
    glEnd();

    glNormal3f(0, -1, 0);
    // Front faces as outlines: each triangle of the fan shows its edges.
    glPolygonMode(GL_FRONT, GL_LINE);
    glBegin(GL_TRIANGLE_FAN);
    for (const auto& v : fanFace) glVertex3fv(v);
    glEnd();
    glPolygonMode(GL_FRONT, GL_FILL);

    // Unlit, with smooth shading the four corner colours blend across the face.
    glDisable(GL_LIGHTING);
    glNormal3f(-1, 0, 0);
    glBegin(GL_QUADS);
    for (const ColouredCorner& c : sideFace) {
        glColor3fv(c.colour);
        glVertex3fv(c.vertex);
    }
    glEnd();
    glEnable(GL_LIGHTING);

    // A single-buffered window: nothing to swap, the commands only need sending.
    glFlush();
}

void keyboard(unsigned char key, int, int) {
    for (const EyeKey& k : eyeKeys)
        if (k.key == key) *k.coordinate += k.step;
    for (const AngleKey& k : angleKeys)
        if (k.key == key) {
            float& angle = theta[k.axis];
            angle += k.step;
            if (k.step > 0 && angle > 360) angle -= 360;
            if (k.step < 0 && angle < 0) angle += 360;
        }
    std::printf("xViewer = %f, yViewer = %f, zViewer = %f\n", xViewer, yViewer, zViewer);
    std::printf("theta[0] = %f, theta[1] = %f, theta[2] = %f\n", theta[0], theta[1], theta[2]);
    std::fflush(stdout); // one pair of lines per key, even into a pipe
    glutPostRedisplay();
}

} // namespace

int main(int argc, char** argv) {
    // GLUT reads its options again, from a command line we checked.
    const Arguments args = parseArguments(info, argc, argv);
    if (!args.operands.empty()) exitWithUsage(info, "unexpected argument " + args.operands[0]);
    ToolkitCommandLine glut(args, argv[0]);
    // A reader of the key lines that goes away is not the program's concern.
    std::signal(SIGPIPE, SIG_IGN);
    glutInit(&glut.argc, glut.argv);
    // GLUT_DEPTH alone: RGB, single buffered (no GLUT_DOUBLE), with a depth buffer.
    glutInitDisplayMode(GLUT_DEPTH);
    glutInitWindowSize(500, 500);
    glutInitWindowPosition(100, 100);
    glutCreateWindow(argv[0]);
    glutDisplayFunc(display);
    glutKeyboardFunc(keyboard);
    // Nearer faces hide farther ones, whatever order they are drawn in.
    glEnable(GL_DEPTH_TEST);
    // Light 0 as GL starts it, no glLightfv: white, shining along -z of the eye.
    glEnable(GL_LIGHT0);
    // Colours are interpolated between vertices (GL_FLAT would take one per face).
    glShadeModel(GL_SMOOTH);
    glClearColor(1, 1, 1, 1);
    initializeTextures();
    glutMainLoop();
}
