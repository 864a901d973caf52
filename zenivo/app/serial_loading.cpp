// zenivo_serial: the viewer with the faces of a skybox read one after another
// on the GUI thread and every mipmap made by GLU. Benchmarks and tests hold
// the viewer to it; it is not installed.
#include "mipmaps.h"
#include "skybox.h"

namespace {

const bool serial = [] {
    zenivo::SerialFaceLoading = true;
    MipmapsByGlu = true;
    return true;
}();

} // namespace
