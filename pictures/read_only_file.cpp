/*
 * Opens regular files for reading and reads them by pread at a position kept in the object. The
 * descriptor's own offset is never used, so copies made by Duplicate move independently although
 * they share one open file. Failures to open or read leave as exceptions.
 */
#include "pictures/read_only_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "regular_file.h"
#include "pictures/read_errors.h"

std::string NotAPictureFile(const std::string& path) {
    const FileKind kind = fileKind(path.c_str());
    return kind == FileKind::Missing || kind == FileKind::NotRegular ? fileKindReason(path.c_str()) : "";
}

ReadOnlyFile::ReadOnlyFile(const std::string& path) : path_(path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, which is then turned down
    // below.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        // Fetched before close, which may change errno.
        std::string text = std::strerror(errno);
        if (fd_ >= 0) ::close(fd_);
        throw TextureOpenError("cannot open file \"" + path + "\": " + text);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw TextureOpenError("cannot open file \"" + path + "\": not a regular file");
    }
    size_ = static_cast<uint64_t>(st.st_size);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Duplicate() const {
    std::unique_ptr<ReadOnlyFile> copy(new ReadOnlyFile);
    copy->fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy->fd_ < 0) throw TextureOpenError("cannot open file \"" + path_ + "\": " + std::strerror(errno));
    copy->path_ = path_;
    copy->size_ = size_;
    copy->position_ = position_;
    return copy;
}

size_t ReadOnlyFile::Read(void* into, size_t count) {
    auto* out = static_cast<char*>(into);
    size_t done = 0;
    // The size is that found at opening: bytes appended later are not read, and a file that shrank
    // ends the loop with a short count.
    while (done < count && position_ < size_) {
        ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(position_));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw TextureReadError("read error in \"" + path_ + "\": " + std::strerror(errno));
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
