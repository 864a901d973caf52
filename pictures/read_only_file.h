// A picture file opened for reading only, read in exact counts at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Why path cannot be a picture file ("no such file", "not a regular file":
// a folder, a device or a named pipe), or empty when it may be one; a file
// that exists but cannot be looked at is left to the open, which raises.
std::string NotAPictureFile(const std::string& path);

class ReadOnlyFile {
public:
    // Throws TextureOpenError with the system's text, or when path is not a
    // regular file (it never waits on a named pipe).
    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    // The same open file, at the same position, for a reader that goes on
    // after the stream it loaded from is released (a JPEG picture decodes
    // its pixels only when a bitmap takes them). Throws TextureOpenError.
    std::unique_ptr<ReadOnlyFile> Duplicate() const;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Reads count bytes or throws TextureReadError naming what was being read.
    void ReadExact(void* into, size_t count, const char* what);
    // Reads up to count bytes; fewer only at the end of the file.
    size_t Read(void* into, size_t count);
    void Seek(uint64_t offset) { position_ = offset; }
    uint64_t Position() const { return position_; }
    void Skip(uint64_t count) { position_ += count; }
    uint64_t Size() const { return size_; }
    // Bytes between the position and the end; what a reader checks before it
    // allocates a buffer for them.
    uint64_t Remaining() const { return position_ < size_ ? size_ - position_ : 0; }

private:
    ReadOnlyFile() = default;
    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};
