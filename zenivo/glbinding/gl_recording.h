// A recording GL entry-point table for unit tests, a double of the binding: installs functions into
// the glb:: variables the viewer calls, each logging its call as text.
#pragma once

#include <string>
#include <vector>

namespace glb {

// Installs the recorders and clears the log.
void InstallRecordingGL();
// Every call since installation (or the last clear), e.g. "glRotatef(80,1,0,0)".
std::vector<std::string>& RecordedGLCalls();
// The next glGenLists result; 0 makes it fail.
extern unsigned NextListName;

} // namespace glb
