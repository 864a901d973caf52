// How the GLUT programs give up on a file they cannot use: one line on
// standard output and status 1, whether the file is missing, not a regular
// file, or fails while it is read.
#pragma once

#include <cstddef>
#include <cstdio>

// Prints "Unable to open file: NAME" and ends the program with status 1.
[[noreturn]] void exitUnableToOpen(const char* name);

// openRegularFile, or the end above.
std::FILE* openOrExit(const char* name);

// Reads up to count bytes (fewer from a short file, which is no error) and
// closes the file; a read error ends the program as above.
void readAllOrExit(std::FILE* file, void* into, std::size_t count, const char* name);
