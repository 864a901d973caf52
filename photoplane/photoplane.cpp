// photoplane: the JPEG picture "wood.jpg" on two quads, one square-on and one
// turned 45 degrees away. Escape ends it.
//
// Reading path: init (the texture: unpack alignment, NEAREST filters), then
// display (DECAL, the eight textured corners), then reshape (the camera,
// set once). The picture lies upside down on purpose: its rows go in top row
// first and t = 0 is at the quads' bottom. docs/techniques.md walks through it.
#include <cstdio>
#include <cstdlib>

#include <GL/freeglut.h>

#include "file_or_exit.h"
#include "jpeg_image.h"
#include "program_info.h"

namespace {

// ---- State ------------------------------------------------------------------

constexpr int kImageSide = 256;
GLubyte jpegImage[kImageSide][kImageSide][3]; // first row = the picture's top row
GLuint texName;

struct Corner {
    GLfloat s, t;
    GLfloat x, y, z;
};
// Two 2 x 2 squares; the second is hinged at x = 1 and turned 45 degrees
// away: its far edge is 2 along, 2 cos 45 = sqrt 2 across and deep, so
// x = 1 + sqrt 2 (2.41421) and z = -sqrt 2 (-1.41421).
const Corner quads[8] = {
    {0, 0, -2, -1, 0},
    {0, 1, -2, 1, 0},
    {1, 1, 0, 1, 0},
    {1, 0, 0, -1, 0},
    {0, 0, 1, -1, 0},
    {0, 1, 1, 1, 0},
    {1, 1, 2.41421f, 1, -1.41421f},
    {1, 0, 2.41421f, -1, -1.41421f},
};

// ---- Start-up ---------------------------------------------------------------

const ProgramInfo info{.name = "photoplane",
                       .usage =
                           "usage: photoplane [GLUT options]\n"
                           "Shows wood.jpg from the current folder on two quads; Escape ends it.\n",
                       .options = GlutOptions,
                       .singleDash = true,
                       .listTitle = "GLUT options:"};

void readJpegImage() {
    const char* name = "wood.jpg";
    std::FILE* file = openOrExit(name);
    tImageJPG pImgData;
    // Top row first: texture row t = 0 is the picture's top, drawn at the quads' bottom.
    decodeJpegImage(file, pImgData, RowOrder::TopDown, &jpegImage[0][0][0], sizeof jpegImage);
    std::fclose(file);
    // A picture of another size is brought to the array's; one too big for
    // the array came in a buffer of its own.
    scaleJpegImage(pImgData, &jpegImage[0][0][0], kImageSide, kImageSide);
    if (pImgData.data != &jpegImage[0][0][0]) delete[] pImgData.data;
}

void init() {
    glClearColor(0, 0, 0, 0);
    // One colour per primitive; with DECAL the texture decides every pixel anyway.
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    readJpegImage();
    // Rows are packed 3-byte pixels; the initial 4 would expect each row padded to 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &texName);
    glBindTexture(GL_TEXTURE_2D, texName);
    // REPEAT tiles the picture for coordinates outside 0..1 (the quads use 0..1).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // NEAREST takes the one nearest texel: sharp blocks up close, shimmer far off, no mipmaps needed.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Level 0 of 256 x 256, stored as RGB, from RGB bytes.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kImageSide, kImageSide, 0, GL_RGB, GL_UNSIGNED_BYTE, jpegImage);
}

// ---- Callbacks --------------------------------------------------------------

void display() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    // DECAL: the texel's colour replaces the fragment's (no shading, no glColor).
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glBindTexture(GL_TEXTURE_2D, texName);
    glBegin(GL_QUADS);
    for (const Corner& c : quads) {
        glTexCoord2f(c.s, c.t);
        glVertex3f(c.x, c.y, c.z);
    }
    glEnd();
    // Single buffered: no swap, the commands only need sending.
    glFlush();
    glDisable(GL_TEXTURE_2D);
}

void reshape(int w, int h) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, static_cast<GLfloat>(w) / (h > 0 ? h : 1), 1.0, 30.0); // no infinite aspect
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The eye 3.6 back from the quads; display never touches this matrix, so it holds for every frame.
    glTranslatef(0.0, 0.0, -3.6f);
}

void keyboard(unsigned char key, int, int) {
    if (key == 27) std::exit(0);
}

} // namespace

int main(int argc, char** argv) {
    // GLUT reads its options again, from a command line we checked.
    const Arguments args = parseArguments(info, argc, argv);
    if (!args.operands.empty()) exitWithUsage(info, "unexpected argument " + args.operands[0]);
    ToolkitCommandLine glut(args, argv[0]);
    glutInit(&glut.argc, glut.argv);
    // RGB, single buffered, with a depth buffer.
    glutInitDisplayMode(GLUT_DEPTH);
    glutInitWindowSize(250, 250);
    glutInitWindowPosition(100, 100);
    glutCreateWindow(argv[0]);
    init();
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutMainLoop();
}
