// Bytes of a texture file by offset, from an open file or from memory, so
// that a reader takes only the ranges it has checked (for the KTX2 and DDS
// readers alone).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pictures/picture.h"

namespace cubemap {

class ByteSource {
public:
    ByteSource(std::string name, std::uint64_t size) : name_(std::move(name)), size_(size) {}
    virtual ~ByteSource() = default;
    std::uint64_t size() const { return size_; }
    const std::string& name() const { return name_; }

    // Throws picture::Error naming the file.
    [[noreturn]] void fail(const std::string& why) const { throw picture::Error(name_ + ": " + why); }
    // Whether count bytes at offset lie inside the file, without overflow.
    bool holds(std::uint64_t offset, std::uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
    // count bytes at offset, which the caller has checked with holds().
    void read(std::uint64_t offset, void* into, std::size_t count, const char* what) const {
        if (!holds(offset, count)) fail(std::string("the file ends inside ") + what);
        if (count && !readAt(offset, into, count)) fail(std::string("cannot read ") + what);
    }
    std::vector<std::uint8_t> bytes(std::uint64_t offset, std::uint64_t count, const char* what) const {
        if (!holds(offset, count)) fail(std::string("the file ends inside ") + what);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(count));
        read(offset, out.data(), out.size(), what);
        return out;
    }

private:
    virtual bool readAt(std::uint64_t offset, void* into, std::size_t count) const = 0;
    std::string name_;
    std::uint64_t size_;
};

class MemoryBytes : public ByteSource {
public:
    MemoryBytes(const std::vector<std::uint8_t>& bytes, const std::string& name)
        : ByteSource(name, bytes.size()), bytes_(bytes) {}

private:
    bool readAt(std::uint64_t offset, void* into, std::size_t count) const override {
        std::memcpy(into, bytes_.data() + offset, count);
        return true;
    }
    const std::vector<std::uint8_t>& bytes_;
};

inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint64_t le64(const std::uint8_t* p) { return le32(p) | std::uint64_t(le32(p + 4)) << 32; }

// Readers of each kind; readCubeFile tells them apart.
struct CubeLevels;
CubeLevels readKtx2(const ByteSource& in);
std::vector<std::pair<std::string, std::string>> readKtx2KeyValues(const ByteSource& in);
CubeLevels readDds(const ByteSource& in);

// The faces of one level from its bytes, face after face, each checked for
// size by the caller: 8-bit or linear as the source says.
namespace texels {
struct Source;
}
void addLevel(CubeLevels& cube, const texels::Source& source, const std::uint8_t* bytes, int faces, int width,
              int height);

} // namespace cubemap

namespace cubemap {
// Throws unless faces of width x height with that many levels may be read:
// each face a picture under the collection's size rule for dataBytes of
// texel data a face, and no more levels than halving down to 1x1 gives.
void checkCubeShape(const ByteSource& in, std::uint64_t faces, std::uint64_t width, std::uint64_t height,
                    std::uint64_t levels, std::uint64_t dataBytesPerFace);
// The pixels of level l of a side: halved l times, at least 1.
inline std::uint64_t levelSide(std::uint64_t side, int level) { return std::max<std::uint64_t>(1, side >> level); }
} // namespace cubemap
