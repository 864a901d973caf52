// daynight: a picture of the earth that fades from night to day as the
// slider along the top of the window moves. Every pixel is one GL point.
//
// Reading path: blendDisplay first. The mix is not done by GL: blendPixels
// (blend.h) computes every pixel on the CPU and hands it to GlPoints
// (gl_points.h), one glColor3ub and one glVertex2i a pixel. Then
// sliderChanged, which the slider calls with its value; the slider itself is
// a GLUT sub-window of its own (vusk.cpp: createSlider, _vuskSliderDisplay,
// the mouse handlers). docs/techniques.md walks through it and names the GL
// ways of blending.
#include <csignal>
#include <cstdio>

#include <GL/glut.h>

#include "blend.h"
#include "file_or_exit.h"
#include "gl_points.h"
#include "program_info.h"
#include "vusk.h"

namespace {

// -- state ----------------------------------------------------------------

RawImage nightImage{};
RawImage dayImage{};
float blendValue = 0.0f; // 0 night, 1 day
int windowWidth = 0;
int windowHeight = 0;

constexpr int sliderStrip = 20;

// -- start-up -------------------------------------------------------------

const ProgramInfo info{.name = "daynight",
                       .usage =
                           "usage: daynight [GLUT options]\n"
                           "Blends night.raw and earth.raw (1024 x 512 RGB, from the current folder)\n"
                           "by the slider along the top of the window.\n",
                       .options = GlutOptions,
                       .singleDash = true,
                       .listTitle = "GLUT options:"};

// A short file leaves the rest of the buffer as it was; extra bytes are ignored.
void readImageFile(const char* path, RawImage& buffer) {
    readAllOrExit(openOrExit(path), buffer.data(), buffer.size(), path);
}

// -- callbacks ------------------------------------------------------------

void blendDisplay() {
    const int pictureHeight = windowHeight > sliderStrip ? windowHeight - sliderStrip : 0;
    // The picture's part of the window: all of it below the slider's strip.
    glViewport(0, 0, windowWidth, pictureHeight);
    // Stretched, one-pixel points would leave gaps between them.
    glPointSize(static_cast<GLfloat>(coveringPointSize(windowWidth, pictureHeight)));
    glClear(GL_COLOR_BUFFER_BIT);
    // 524,288 points, each the colour of one blended pixel.
    glBegin(GL_POINTS);
    GlPoints points;
    blendPixels(nightImage, dayImage, blendValue, points);
    glEnd();
    // Double buffered: the half-drawn frame stays hidden until this swap.
    glutSwapBuffers();
}

void windowReshape(int w, int h) {
    windowWidth = w;
    windowHeight = h;
    std::printf("We got a \"reshape(%d, %d)\" event\n", w, h);
    vuskReshape(w, h);
}

void sliderChanged(float value) {
    blendValue = value;
    std::printf("We got a \"slider(%f)\" event\n", static_cast<double>(value));
    // The widget made the main window current, so this redraws the picture.
    glutPostRedisplay();
}

} // namespace

int main(int argc, char** argv) {
    // GLUT reads its options again, from a command line we checked.
    const Arguments args = parseArguments(info, argc, argv);
    if (!args.operands.empty()) exitWithUsage(info, "unexpected argument " + args.operands[0]);
    ToolkitCommandLine glut(args, argv[0]);
    // One line per event, also when the output is a pipe; a reader that goes
    // away is not the program's concern.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGPIPE, SIG_IGN);
    glutInit(&glut.argc, glut.argv);
    // Double buffered: a frame of half a million points takes long enough to be seen drawing.
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    glutInitWindowSize(imageWidth, imageHeight + sliderStrip);
    glutInitWindowPosition(150, 150);
    const int window = glutCreateWindow("Day, Night");
    glutDisplayFunc(blendDisplay);
    glutReshapeFunc(windowReshape);

    glClearColor(1, 1, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per picture pixel, origin bottom left; the viewport scales it to the window.
    gluOrtho2D(0, imageWidth, 0, imageHeight);
    glMatrixMode(GL_MODELVIEW);
    // Each point at the centre of its pixel's cell, so a point as big as the
    // cell covers it at any scale.
    glTranslatef(0.5f, 0.5f, 0.0f);

    vuskHorizontalSlider(window, 10, 0, -10, sliderStrip, 0.0f, sliderChanged);

    readImageFile("night.raw", nightImage);
    readImageFile("earth.raw", dayImage);
    glutMainLoop();
    return 0;
}
