// The options of the viewer's own loads. Alone in its file, so that a build
// linking a definition of its own (zenivo_serial's serial_loading.cpp) never
// pulls this one out of the library.
#include "skybox.h"

namespace zenivo {

LoadOptions ProgramLoadOptions() { return {}; }

} // namespace zenivo
