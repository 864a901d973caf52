// From the pictures a user has to the six faces the viewer shows.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cubemap/eight_bit.h"
#include "cubemap/layouts.h"
#include "cubemap/resample.h"
#include "cubemap/tone.h"
#include "pictures/picture.h"

namespace cubemap {

constexpr int LargestFaceSize = 4096;

struct ImportRequest {
    std::vector<std::string> inputs;
    std::optional<Layout> layout;              // detected when not given
    std::optional<int> faceSize;               // the input's own when not given
    EightBitCurve curve = roundAndClampValues; // for 8-bit inputs
    // High-dynamic-range inputs only: the exposure in EV (automatic when
    // not given) and the tone curve.
    std::optional<double> exposure;
    std::optional<Tone> tone;
};

struct ImportedSkybox {
    Layout layout;
    std::array<picture::Picture, ViewerFaces> faces; // the viewer's order
    std::optional<double> exposure;                  // the one used, for high-dynamic-range inputs
    std::size_t clearedPixels = 0;                   // input pixels that held NaN, infinite or negative values
    std::optional<double> automaticExposure;         // when it lay beyond the limit and was clamped
};

// Throws InputError when the inputs fit no form or cannot be read.
ImportedSkybox importSkybox(const ImportRequest& request);

// A quarter of the panorama's width, rounded to the nearest power of two.
int panoramaFaceSize(int panoramaWidth);

// The name a skybox gets from its inputs: the picture's file name, or what
// the face files' names share; empty when there is none.
std::string defaultSkyboxName(const std::vector<std::string>& inputs);

} // namespace cubemap
