// Which reader a texture file needs, the rules both readers keep, and the
// file itself, read only where a reader has checked.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "cubemap/byte_source.h"
#include "cubemap/cube_file.h"
#include "cubemap/dds_format.h"
#include "cubemap/ktx2_format.h"
#include "cubemap/texels.h"
#include "pictures/picture_formats.h"
#include "picture_limits.h"
#include "regular_file.h"

namespace cubemap {
namespace {

// Borrows the open file, which must stay open as long as this object is used. Reads give their own
// offset, so the stream's position does not matter and is not moved.
class FileBytes : public ByteSource {
public:
    FileBytes(std::FILE* file, const std::string& name, std::uint64_t size) : ByteSource(name, size), file_(file) {}

private:
    // pread may return less than was asked for, so the loop goes on from where it stopped: if 60
    // of 100 bytes arrive, the next call asks for 40 at offset + 60.
    bool readAt(std::uint64_t offset, void* into, std::size_t count) const override {
        auto* at = static_cast<char*>(into);
        while (count > 0) {
            const ssize_t got = ::pread(fileno(file_), at, count, off_t(offset));
            // Interrupted by a signal before anything was read: the same range is asked for again.
            if (got < 0 && errno == EINTR) continue;
            // Zero has to end the loop as well, or a file that became shorter would keep it
            // running forever.
            if (got <= 0) return false; // an error, or the file shrank under us
            at += got, offset += std::uint64_t(got), count -= std::size_t(got);
        }
        return true;
    }
    std::FILE* file_;
};

enum class Kind { Ktx2, Dds, Other };
// Checks count before comparing, so a short start is never read past its end; it is simply Other.
Kind kindOf(const std::uint8_t* start, std::size_t count) {
    if (count >= sizeof ktx2::Identifier && std::memcmp(start, ktx2::Identifier, sizeof ktx2::Identifier) == 0)
        return Kind::Ktx2;
    if (count >= 4 && le32(start) == dds::Magic) return Kind::Dds;
    return Kind::Other;
}

// Closes the file when it goes out of scope, also when an exception passes through. size is the
// length at opening, and range checks go by it.
struct OpenFile {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};
    std::uint64_t size = 0;
};
OpenFile open(const std::string& path) {
    OpenFile f;
    f.file.reset(openRegularFile(path.c_str()));
    if (!f.file) {
        // A reason from fileKindReason takes the place of the system's error text.
        const std::string why = fileKindReason(path.c_str());
        throw picture::Error(path + ": " +
                             (why.empty() ? std::string("cannot be opened: ") + std::strerror(errno) : why));
    }
    if (std::fseek(f.file.get(), 0, SEEK_END) != 0) throw picture::Error(path + ": cannot be read");
    const long end = std::ftell(f.file.get());
    // ftell gives -1 on failure; converted to unsigned, that would be a huge size that lets every
    // range check pass.
    if (end < 0) throw picture::Error(path + ": cannot be read");
    f.size = std::uint64_t(end);
    return f;
}

CubeLevels readAny(const ByteSource& in) {
    // A file may be shorter than 12 bytes. An empty one gives count 0, reads nothing, and ends as
    // Other with the message below.
    std::uint8_t start[12] = {};
    const std::size_t count = std::size_t(std::min<std::uint64_t>(in.size(), sizeof start));
    in.read(0, start, count, "its first bytes");
    switch (kindOf(start, count)) {
        case Kind::Ktx2: return readKtx2(in);
        case Kind::Dds: return readDds(in);
        case Kind::Other: break;
    }
    in.fail("neither a KTX2 nor a DDS file");
}

} // namespace

void checkCubeShape(const ByteSource& in, std::uint64_t faces, std::uint64_t width, std::uint64_t height,
                    std::uint64_t levels, std::uint64_t dataBytesPerFace) {
    if (const std::string why = pictureTooLarge(width, height, dataBytesPerFace); !why.empty())
        in.fail("faces of " + why);
    // Counts the levels by halving the longer side: 5 x 3 goes 5, 2, 1, so at most 3 levels.
    std::uint64_t most = 1;
    for (std::uint64_t side = std::max(width, height); side > 1; side /= 2) ++most;
    if (levels > most)
        in.fail(std::to_string(levels) + " levels, more than halving " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels down to 1 x 1 gives (" + std::to_string(most) + ")");
    // Asked last, so the caller's check sees only shapes that passed both rules above. It refuses
    // by throwing.
    if (in.accept) in.accept(int(width), int(height), int(faces));
}

// Calls next for faces 0, 1, ... in turn to fill the buffer, and decodes each face before asking
// for the following one. If next throws, the level begun here stays in cube, incomplete.
void addLevel(CubeLevels& cube, const texels::Source& source, int faces, int width, int height,
              const std::function<void(int face, std::vector<std::uint8_t>& bytes)>& next) {
    // One buffer serves all faces, so next must overwrite the whole of it or bytes of the previous
    // face remain. The factors are widened first so that the product is not computed in int.
    std::vector<std::uint8_t> bytes(std::size_t(width) * std::size_t(height) * std::size_t(source.bytes));
    if (source.highDynamicRange()) {
        auto& level = cube.linear.emplace_back();
        for (int f = 0; f < faces; ++f) {
            next(f, bytes);
            // The image starts with undefined pixels, so decodeFace has to write every one.
            texels::decodeFace(source, bytes.data(),
                               level.emplace_back(picture::FloatImage::uninitialised(width, height)));
        }
    } else {
        auto& level = cube.eightBit.emplace_back();
        for (int f = 0; f < faces; ++f) {
            next(f, bytes);
            texels::decodeFace(source, bytes.data(), level.emplace_back(width, height));
        }
    }
}

CubeLevels readCubeFile(const std::string& path) {
    // Must outlive the read, as FileBytes only borrows the file.
    const OpenFile f = open(path);
    return readAny(FileBytes(f.file.get(), path, f.size));
}

CubeLevels readCubeBytes(const std::vector<unsigned char>& bytes, const std::string& name,
                         const CubeSizeCheck& accept) {
    MemoryBytes in(bytes, name);
    // Set before reading starts, because checkCubeShape calls it while the reader is at work.
    in.accept = accept;
    return readAny(in);
}

// A file that cannot be opened or read is answered with false, not with an exception.
bool isCubeFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openRegularFile(path.c_str()), std::fclose);
    if (!file) return false;
    std::uint8_t start[12];
    std::size_t got = 0;
    if (!readUpTo(file.get(), start, sizeof start, &got)) return false;
    // The content decides before the name does: a KTX2 file called "sky.png" is still a cube file.
    if (kindOf(start, got) != Kind::Other) return true;
    // A file named as a cube map that is no picture either (empty, say) is
    // one that went wrong: its reader says what is wrong with it.
    const std::string extension = picture::upperExtension(path);
    // A picture that was merely named .dds is left to the picture readers.
    return (extension == ".KTX2" || extension == ".DDS") && !picture::formatOf(start, got, path);
}

// Goes straight to the KTX2 reader without kindOf, so telling other files apart is left to that
// reader.
std::vector<std::pair<std::string, std::string>> ktx2KeyValues(const std::string& path) {
    const OpenFile f = open(path);
    return readKtx2KeyValues(FileBytes(f.file.get(), path, f.size));
}

} // namespace cubemap
