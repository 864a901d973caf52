// Opening picture and data files the way every program and tool does: only
// regular files, never blocking on a named pipe or a device, and with read
// errors told apart from a file that is merely short.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum class FileKind { Regular, Missing, NotRegular, Unreadable };

// What is at path, without opening it (a symbolic link counts as what it names).
FileKind fileKind(const char* path);

// A short reason for a kind other than Regular: "no such file",
// "not a regular file", or the system's text.
std::string fileKindReason(const char* path);

// Opens path for binary reading when it is a regular file; nullptr otherwise
// (see fileKind for why). The open itself never blocks: a FIFO is refused
// before anything waits for a writer.
std::FILE* openRegularFile(const char* path);

// Reads up to count bytes; fewer only at the end of the file. Returns false
// on a read error (EIO, EINVAL, a folder), true when the bytes that are there
// were read, however few.
bool readUpTo(std::FILE* file, void* into, std::size_t count, std::size_t* got = nullptr);
