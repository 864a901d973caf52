// The importer works in the cube map's terms (faces, directions, layouts,
// resampling, exposure and tone) and names them as its own.
#pragma once

#include "cubemap/eight_bit.h"
#include "cubemap/layouts.h"
#include "cubemap/resample.h"
#include "cubemap/tone.h"

namespace skybox {
using namespace cubemap;
} // namespace skybox
