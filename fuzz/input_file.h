// The file a fuzz target hands to a reader that opens files by name: on
// tmpfs where there is one, rewritten for every input, removed at exit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// A path named name in a folder of its own.
inline std::string makeInputPath(const char* name) {
    char dir[] = "/dev/shm/fuzz_input.XXXXXX";
    char fallback[] = "/tmp/fuzz_input.XXXXXX";
    const char* made = mkdtemp(dir);
    if (made == nullptr) made = mkdtemp(fallback);
    if (made == nullptr) std::abort();
    static std::string path, folder;
    folder = made;
    path = folder + "/" + name;
    std::atexit([] {
        unlink(path.c_str());
        rmdir(folder.c_str());
    });
    return path;
}

inline void writeInput(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
}
