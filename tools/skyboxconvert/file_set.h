// Writing one or more files in one folder all or nothing: each is written
// under a temporary name in a staging folder beside them, and only when all
// are complete are they moved into place, so a failure or a killed run
// never leaves a partial file or some of the set.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace skyboxconvert {

struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A name in the set is taken and replacing was not asked for.
struct FileExists : WriteError {
    using WriteError::WriteError;
};

struct PlannedFile {
    std::string path;                                   // where it is to be, in the set's folder
    std::function<void(const std::string& temp)> write; // writes the whole file at temp; throws on failure
};

// The folder a path lies in ("." for a bare name).
std::string folderOf(const std::string& path);

// Writes every file of set (all in one folder) or none. Without replace a
// name that is taken throws FileExists before anything is written, and a
// name taken while writing is not overwritten; with replace the old files
// are kept aside until the new ones are all in place, and put back on
// failure. Throws WriteError naming the file; the folder is then as it was.
void writeFileSet(const std::vector<PlannedFile>& set, bool replace);

} // namespace skyboxconvert
