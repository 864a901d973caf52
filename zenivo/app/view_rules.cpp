/*
 * Does the arithmetic behind the view, the window captions and the window's position. The
 * functions take values and return new ones without shared state; results that would leave their
 * range are mostly clamped, while yaw wraps around.
 */
#include "view_rules.h"

#include <cmath>

namespace zenivo {

View RotatedView(View view, float deltaYaw, float deltaPitch) {
    view.Yaw = static_cast<float>(double(view.Yaw) + deltaYaw);
    view.Pitch = static_cast<float>(double(view.Pitch) + deltaPitch);
    if (view.Yaw < 0) view.Yaw = static_cast<float>(double(view.Yaw) + 360);
    if (view.Yaw > 360) view.Yaw = static_cast<float>(double(view.Yaw) - 360);
    if (view.Pitch > 80) view.Pitch = 80;
    if (view.Pitch < -80) view.Pitch = -80;
    return view;
}

// A positive step narrows the field and so zooms in: 60 with step 1 gives 59.
float ZoomedFieldOfView(float fieldOfView, float step) {
    float fov = static_cast<float>(double(fieldOfView) - step);
    if (fov < 10) return 10;
    if (fov > 170) return 170;
    return fov;
}

float ChangedScrollSpeed(float scrollSpeed, int32_t steps) {
    // The step constant is carried in extended precision, as the sum is.
    float speed = static_cast<float>(static_cast<long double>(scrollSpeed) + steps * 0.02L);
    if (speed < -0.5f) return -0.5f;
    if (speed > 0.5f) return 0.5f;
    return speed;
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int64_t Nearest(double x) {
    double below = std::floor(x);
    double rest = x - below;
    auto n = static_cast<int64_t>(below);
    // The remainder of a negative odd number is -1, hence the test against 0: -2.5 has floor -3
    // and goes up to -2.
    if (rest > 0.5 || (rest == 0.5 && n % 2 != 0)) ++n;
    return n;
}

int64_t Heading(float yaw) { return (Nearest(-double(yaw)) + 270) % 360; }

std::string StatusCaption(const std::string& skyboxName, int faceWidth, const View& view, uint16_t lastKey) {
    const std::string gap = "   ";
    const std::string degree = "\u00B0";
    std::string text = std::string(VersionText) + "          " + skyboxName + gap + std::to_string(faceWidth) + gap +
                       std::to_string(Heading(view.Yaw)) + degree + gap + std::to_string(Nearest(-double(view.Pitch))) +
                       degree + gap + std::to_string(Nearest(view.FieldOfView)) + degree;
    if (lastKey != 0) text += gap + "key=" + std::to_string(lastKey);
    return text;
}

std::string LoadingCaption(const std::string& skyboxName) {
    return std::string(VersionText) + "          loading " + skyboxName + "...";
}

Bounds CenteredBounds(Bounds window, Extent screen) {
    window.Left = (screen.Width - window.Width) / 2;
    window.Top = (screen.Height - window.Height) / 2;
    // A window larger than the screen keeps its top left corner visible.
    if (window.Left < 0) window.Left = 0;
    if (window.Top < 0) window.Top = 0;
    return window;
}

// Moving the edge by half the growth keeps the centre in place. At the minimum the edge stays put:
// width 100 with amount -10 and minimum 90 becomes 90, and Left is unchanged.
Bounds ResizedBounds(Bounds window, int amount, Extent minimum) {
    window.Width += 2 * amount;
    if (window.Width >= minimum.Width)
        window.Left -= amount;
    else
        window.Width = minimum.Width;
    window.Height += 2 * amount;
    if (window.Height >= minimum.Height)
        window.Top -= amount;
    else
        window.Height = minimum.Height;
    return window;
}

} // namespace zenivo
