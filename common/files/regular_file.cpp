/*
 * Classifies paths with stat, and opens and reads regular files through stdio. openRegularFile
 * makes its own check on the descriptor it has opened and does not rely on an earlier fileKind.
 * Failures leave their cause in errno, which fileKindReason turns into text.
 */
#include "regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileKind fileKind(const char* path) {
    struct stat st;
    // ENOTDIR counts as missing too: "plain/below" cannot exist when plain is a file.
    if (::stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unreadable;
    return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::NotRegular;
}

std::string fileKindReason(const char* path) {
    switch (fileKind(path)) {
        case FileKind::Regular: return "";
        case FileKind::Missing: return "no such file";
        case FileKind::NotRegular: return "not a regular file";
        case FileKind::Unreadable: break;
    }
    return std::strerror(errno); // as fileKind's stat left it
}

std::FILE* openRegularFile(const char* path) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so the type check below
    // is reached.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        // Saved because close may change errno; a successful fstat sets none, so a wrong type is
        // reported as EINVAL.
        const int why = statted ? EINVAL : errno;
        ::close(fd);
        errno = why;
        return nullptr;
    }
    // Regular files never block; clear the flag so stdio reads behave as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    // A failed fdopen does not take over the descriptor, so it is closed here.
    if (file == nullptr) ::close(fd);
    return file;
}

bool readUpTo(std::FILE* file, void* into, std::size_t count, std::size_t* got) {
    const std::size_t n = std::fread(into, 1, count, file);
    if (got != nullptr) *got = n;
    return n == count || !std::ferror(file);
}
