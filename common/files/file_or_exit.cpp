/*
 * Wraps openRegularFile and readUpTo for programs that cannot go on without the file, sending a
 * failure of either to exitUnableToOpen.
 */
#include "file_or_exit.h"

#include <cstdlib>

#include "regular_file.h"

void exitUnableToOpen(const char* name) {
    std::printf("Unable to open file: %s\n", name);
    std::exit(1);
}

std::FILE* openOrExit(const char* name) {
    std::FILE* file = openRegularFile(name);
    if (file == nullptr) exitUnableToOpen(name);
    return file;
}

void readAllOrExit(std::FILE* file, void* into, std::size_t count, const char* name) {
    const bool read = readUpTo(file, into, count);
    // Closed before the result is looked at, so both outcomes release the stream.
    std::fclose(file);
    if (!read) exitUnableToOpen(name);
}
