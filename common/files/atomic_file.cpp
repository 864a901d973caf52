/*
 * Puts new contents at a path by way of a temporary file in the same folder. createTemporary opens
 * it, the caller's function fills it through a stdio stream, and then flush, fsync, close and
 * rename follow in that order, so the path never leads to data still in a buffer. A step that
 * fails up to the rename ends in fail, which throws.
 */
#include "atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& path, int error) {
    throw AtomicWriteError("cannot write " + path + ": " + std::strerror(error));
}

// "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside path that no one has: a dot file, so listings skip it.
int createTemporary(const std::string& path, std::string& temporary) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1),
                      base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                      static_cast<unsigned long long>(random() & 0xffffffffffffULL));
        temporary = folder + "." + base + suffix;
        // O_EXCL refuses a name that exists, even as a symbolic link; only then is another one
        // tried, while other errors go back at once in errno.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

void writeFileAtomically(const std::string& path, const std::function<void(std::FILE*)>& write) {
    if (path.empty() || path.back() == '/') fail(path, EISDIR);
    std::string temporary;
    const int fd = createTemporary(path, temporary);
    if (fd < 0) fail(path, errno);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        // Kept here because close and unlink may change errno.
        const int error = errno;
        ::close(fd), ::unlink(temporary.c_str());
        fail(path, error);
    }
    auto abandon = [&](int error) {
        if (file) std::fclose(file);
        ::unlink(temporary.c_str());
        fail(path, error);
    };
    try {
        write(file);
    } catch (...) {
        std::fclose(file);
        ::unlink(temporary.c_str());
        throw;
    }
    // Cleared so that a write that failed earlier, seen only by ferror, is reported as EIO and not
    // with a stale errno.
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) abandon(errno ? errno : EIO);
    if (::fsync(fd) != 0) abandon(errno);
    const int closed = std::fclose(file);
    // fclose gives up the stream even when it fails, so abandon must not close it again.
    file = nullptr;
    if (closed != 0) abandon(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) abandon(errno);
    // The rename itself on disk: the folder's entry, synced where it can be.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) ::fsync(folder), ::close(folder);
}
