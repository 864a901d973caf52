// zenivo_serial: the viewer with the faces of a skybox read one after another
// on the GUI thread and every mipmap made by GLU. Benchmarks and tests hold
// the viewer to it; it is not installed. This definition takes the place of
// the library's (skybox_options.cpp) when the program is linked.
#include "skybox.h"

namespace zenivo {

LoadOptions ProgramLoadOptions() { return SerialLoadOptions; }

} // namespace zenivo
