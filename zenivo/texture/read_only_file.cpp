/*
 * Reads a regular file front to back through one descriptor, held from constructor to destructor.
 * The size is taken once at opening and bounds all reads, while position_ carries on from one Read
 * to the next. Failures to open or read throw.
 */
#include "read_only_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "texture_errors.h"

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ReadOnlyFile::ReadOnlyFile(const std::string& path) : path_(path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        // The text is taken before close, which may change errno.
        std::string text = std::strerror(errno);
        if (fd_ >= 0) ::close(fd_);
        throw TextureOpenError("cannot open file \"" + path + "\": " + text);
    }
    // Anything but a regular file counts as empty, so Read returns 0 without touching it.
    size_ = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

ReadOnlyFile::~ReadOnlyFile() { ::close(fd_); }

size_t ReadOnlyFile::Read(void* into, size_t count) {
    auto* out = static_cast<char*>(into);
    size_t done = 0;
    while (done < count && position_ < size_) {
        ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(position_));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw TextureReadError("read error in \"" + path_ + "\": " + std::strerror(errno));
        // The file has shrunk since it was opened; the caller gets a short count.
        if (got == 0) break;
        done += static_cast<size_t>(got);
        position_ += static_cast<uint64_t>(got);
    }
    return done;
}

void ReadOnlyFile::ReadExact(void* into, size_t count, const char* what) {
    if (Read(into, count) != count)
        throw TextureReadError(std::string("read error: \"") + path_ + "\" ends inside " + what);
}
