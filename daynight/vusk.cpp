// The slider on GLUT: sub-windows, their callbacks, the bevelled drawing.
//
// Reading path: createSlider (a sub-window with its own callbacks and
// projection), _vuskSliderDisplay (track, thumb, grip: lines and a
// rectangle in pixel units), then _vuskSliderMouse and _vuskSliderMotion.
// The rules they apply (value, paging, drag) are in vusk_rules.cpp.
#include "vusk.h"

#include <algorithm>

#include <GL/glut.h>

#include "vusk_rules.h"

namespace vusk {
namespace {

VuskWidget widget;

constexpr double highlight = 0.15;

VuskSlider* _vuskCurrentSlider() { return _vuskSliderOf(widget, glutGetWindow()); }

int _vuskFlipY(const VuskSlider& s, int y) {
    if (s.height >= 0) return _vuskFlippedY(s, 0, y);
    glutSetWindow(s.parent);
    const int parentHeight = glutGet(GLUT_WINDOW_HEIGHT);
    glutSetWindow(s.window);
    return _vuskFlippedY(s, parentHeight, y);
}

// Size across the axis; a negative one as given is the sub-window's.
int across(const VuskSlider& s) {
    const int given = s.vertical ? s.width : s.height;
    return given >= 0 ? given : glutGet(s.vertical ? GLUT_WINDOW_WIDTH : GLUT_WINDOW_HEIGHT);
}

// Pixel units, origin bottom left, in the current sub-window.
void useWindowUnits(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per pixel, so the bevel's lines land on whole pixels.
    gluOrtho2D(0, width, 0, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// An X window cannot be empty: a parent too small for the slider gets a
// one-pixel one.
VuskRect shown(VuskRect r) {
    r.width = std::max(r.width, 1);
    r.height = std::max(r.height, 1);
    return r;
}

// Redraws the slider and hands its value to the application, its window current.
void report(const VuskSlider& s) {
    glutSetWindow(s.window);
    glutPostRedisplay();
    glutSetWindow(s.parent);
    if (s.callback) s.callback(_vuskSliderValue(s));
}

// Edge tones: the dark one brightens by c, the light one darkens by c.
struct Tone {
    double r, g, b, sign;
    void use(double c) const {
        glColor3f(static_cast<float>(r + sign * c), static_cast<float>(g + sign * c), static_cast<float>(b + sign * c));
    }
};
constexpr Tone darkEdge{0.275, 0.2, 0.2, +1}, lightEdge{0.875, 0.8, 0.8, -1};
constexpr Tone raisedFace{0.575, 0.5, 0.5, +1}, sunkenFace{0.475, 0.3, 0.3, +1};

void strip(int x0, int y0, int x1, int y1, int x2, int y2) {
    glBegin(GL_LINE_STRIP);
    glVertex2i(x0, y0);
    glVertex2i(x1, y1);
    glVertex2i(x2, y2);
    glEnd();
}

// Three lines per edge, outermost first; the highlight lights the bottom and
// right edges and the face only.
void _vuskBevel(bool raised, bool lit, int x, int y, int w, int h) {
    const double glow = lit ? highlight : 0.0;
    const float q = 1.0f / 15;
    const Tone& lower = raised ? darkEdge : lightEdge;
    const Tone& upper = raised ? lightEdge : darkEdge;
    for (int k = 0; k < 3; ++k) {
        lower.use(glow + k * static_cast<double>(q));
        strip(x + 1 + k, y + k, x + w - 1 - k, y + k, x + w - 1 - k, y + h - k);
    }
    for (int k = 0; k < 3; ++k) {
        upper.use(k * static_cast<double>(q));
        strip(x + k, y + k, x + k, y + h - 1 - k, x + w - 1 - k, y + h - 1 - k);
    }
    (raised ? raisedFace : sunkenFace).use(glow);
    // A filled rectangle in one call, inside the three edge lines.
    glRecti(x + 3, y + 3, x + w - 3, y + h - 3);
}

// Grip lines: a light and a dark set, swapped on a vertical slider.
struct GripSet {
    Tone tone;
    int offsets[3];
};
constexpr GripSet lightGrip{{0.975, 0.9, 0.9, +1}, {-2, 1, 4}}, darkGrip{{0.175, 0.1, 0.1, +1}, {-3, 0, 3}};
constexpr GripSet horizontalGrip[] = {lightGrip, darkGrip};
constexpr GripSet verticalGrip[] = {{darkGrip.tone, {-2, 1, 4}}, {lightGrip.tone, {-3, 0, 3}}};

void _vuskSliderDisplay() {
    const VuskSlider* s = _vuskCurrentSlider();
    if (!s) return;
    const bool vertical = s->vertical;
    const int thick = across(*s);
    // (along, across) turned into window coordinates.
    auto rect = [&](bool raised, bool lit, int along, int off, int alongSize, int offSize) {
        if (vertical)
            _vuskBevel(raised, lit, off, along, offSize, alongSize);
        else
            _vuskBevel(raised, lit, along, off, alongSize, offSize);
    };
    glClear(GL_COLOR_BUFFER_BIT);
    rect(false, false, 0, 0, s->length, thick);
    rect(true, s->lit, s->position - thumbReach, thumbInset, thumbLength, thick - 2 * thumbInset);
    const double g = s->lit ? highlight : 0.0;
    glBegin(GL_LINES);
    for (const GripSet& set : vertical ? verticalGrip : horizontalGrip) {
        set.tone.use(g);
        for (int off : set.offsets) {
            const int at = s->position + off;
            if (vertical)
                glVertex2i(5, at), glVertex2i(thick - 5, at);
            else
                glVertex2i(at, 5), glVertex2i(at, thick - 5);
        }
    }
    glEnd();
    glutSwapBuffers();
}

// Every step that is due, each reported; the frames between them are
// skipped, so a slow frame does not slow the thumb down.
void _vuskSliderRepeat(int ticket) {
    const int now = glutGet(GLUT_ELAPSED_TIME);
    while (_vuskRepeatDue(widget, now)) {
        const VuskSlider* s = _vuskSliderRepeatStep(widget, static_cast<unsigned>(ticket));
        if (!s) return;
        report(*s);
    }
    glutTimerFunc(static_cast<unsigned>(widget.repeatDueMs - now), _vuskSliderRepeat, ticket);
}

void _vuskSliderMouse(int, int state, int x, int y) {
    VuskSlider* s = _vuskCurrentSlider();
    if (!s) return;
    if (!_vuskSliderButton(widget, *s, state == GLUT_DOWN, x, _vuskFlipY(*s, y))) return;
    report(*s);
    if (widget.direction != 0) {
        _vuskRepeatStart(widget, glutGet(GLUT_ELAPSED_TIME));
        glutTimerFunc(repeatDelayMs, _vuskSliderRepeat, static_cast<int>(widget.ticket));
    }
}

// A drag acts on the slider it began in; no lookup of the current window.
void _vuskSliderMotion(int x, int y) {
    const VuskSlider* s = widget.dragged;
    if (!s) return;
    if (const VuskSlider* moved = _vuskSliderDrag(widget, x, _vuskFlipY(*s, y))) report(*moved);
}

void _vuskSliderPassive(int x, int y) {
    VuskSlider* s = _vuskCurrentSlider();
    if (!s) return;
    s->lit = _vuskSliderHit(*s, x, _vuskFlipY(*s, y)) == 0;
    glutPostRedisplay();
}

int createSlider(int vertical, int parent, int x, int y, int width, int height, float value, VuskCallback callback) {
    auto* s =
        new VuskSlider{vertical, parent, 0, x, y, width, height, 0, 0, _vuskBounded(value), 0, callback, widget.head};
    widget.head = s;
    // The sub-window starts where the parent's first reshape would put it.
    glutSetWindow(parent);
    const VuskRect r = _vuskSliderLayout(*s, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
    const VuskRect w = shown(r);
    // A window of its own inside the parent: its own GL context, callbacks and coordinates.
    s->window = glutCreateSubWindow(parent, w.x, w.y, w.width, w.height);
    glutDisplayFunc(_vuskSliderDisplay);
    glutMouseFunc(_vuskSliderMouse);
    glutMotionFunc(_vuskSliderMotion);
    glutPassiveMotionFunc(_vuskSliderPassive);
    // Flat 2D drawing in the sub-window's own context: colours as given, later over earlier.
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    useWindowUnits(w.width, w.height);
    s->length = vertical ? r.height : r.width;
    s->position = _vuskSliderPlace(*s, value);
    _vuskSliderClamp(*s);
    glutSetWindow(parent);
    return s->window;
}

} // namespace
} // namespace vusk

int vuskHorizontalSlider(int parent, int x, int y, int width, int height, float value, VuskCallback callback) {
    return vusk::createSlider(0, parent, x, y, width, height, value, callback);
}

int vuskVerticalSlider(int parent, int x, int y, int width, int height, float value, VuskCallback callback) {
    return vusk::createSlider(1, parent, x, y, width, height, value, callback);
}

// During the parent's reshape its new size is (width, height); a slider on
// another window keeps to that window's own size.
void vuskReshape(int width, int height) {
    using namespace vusk;
    const int reshaped = glutGetWindow();
    for (VuskSlider* s = widget.head; s; s = s->next) {
        glutSetWindow(s->parent);
        const bool ours = s->parent == reshaped;
        const VuskRect r = _vuskSliderLayout(*s, ours ? width : glutGet(GLUT_WINDOW_WIDTH),
                                             ours ? height : glutGet(GLUT_WINDOW_HEIGHT));
        const VuskRect w = shown(r);
        glutSetWindow(s->window);
        glutPositionWindow(w.x, w.y);
        glutReshapeWindow(w.width, w.height);
        _vuskSliderResize(*s, s->vertical ? r.height : r.width);
        useWindowUnits(w.width, w.height);
        // Quick resizes can leave the window with its new size but the last
        // frame drawn for another; the new layout is drawn in any case.
        glutPostRedisplay();
    }
}
