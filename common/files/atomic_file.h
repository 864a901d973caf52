// Writing a file so that readers see the old one or the whole new one,
// never a part: the bytes go to a new file beside it, which replaces it
// only when everything is on disk.
#pragma once

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

struct AtomicWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Makes a temporary file in path's folder (created exclusively, its mode
// 0666 less the umask), lets write fill it, flushes and syncs it, and renames
// it over path. When write throws, or writing, syncing or renaming fails,
// the temporary file is removed and whatever was at path stays as it was;
// write's exception passes on, a failure of the file's own raises
// AtomicWriteError "cannot write PATH: REASON" with the system's reason.
void writeFileAtomically(const std::string& path, const std::function<void(std::FILE*)>& write);
