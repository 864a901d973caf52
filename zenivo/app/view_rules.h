// The viewer's arithmetic that needs no window: view limits, the caption,
// window placement. TGLForm applies these to its own fields.
#pragma once

#include <cstdint>
#include <string>

#include "values.h"

namespace zenivo {

inline constexpr const char* VersionText = "Zenivo v1.01";
// The window's caption until the first skybox loads.
inline constexpr const char* DesignCaption = "https://zenivo.example -Tutorial no.1 - Skybox - ";

inline constexpr float DefaultFieldOfView = 65;

struct View {
    float Yaw = 180;
    float Pitch = 0;
    float FieldOfView = DefaultFieldOfView;
};

inline constexpr View DefaultViewAngles{};

// Adds the deltas (in double precision, stored back as floats), brings yaw
// back into 0..360 with one correction each way and clamps pitch to -80..80.
View RotatedView(View view, float deltaYaw, float deltaPitch);
// Field of view minus step, clamped to 10..170.
float ZoomedFieldOfView(float fieldOfView, float step);
// Scroll speed plus steps x 0.02, clamped to -0.5..0.5.
float ChangedScrollSpeed(float scrollSpeed, int32_t steps);

// The integer nearest to x, halves going to the even neighbour.
int64_t Nearest(double x);
// (nearest(-yaw) + 270) remainder 360, with the sign of the dividend.
int64_t Heading(float yaw);

// "Zenivo v1.01          NAME   WIDTH   H°   E°   F°" and, when a key is
// held, "   key=N".
std::string StatusCaption(const std::string& skyboxName, int faceWidth, const View& view, uint16_t lastKey);
std::string LoadingCaption(const std::string& skyboxName);

// The window moved to the middle of the screen, size kept; never left of or
// above the screen's origin.
Bounds CenteredBounds(Bounds window, Extent screen);
// The window grown (or shrunk, amount < 0) by amount pixels on every side
// about its centre; a side that would fall below the minimum takes the
// minimum and keeps its left or top.
Bounds ResizedBounds(Bounds window, int amount, Extent minimum = MinimumWindowSize);

} // namespace zenivo
