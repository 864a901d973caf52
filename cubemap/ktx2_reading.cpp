// Reading KTX2 files: uncompressed or zstd-supercompressed levels of the
// 8-bit and float formats below; everything else refused with its name.
#include <string>
#include <vector>

#include <zstd.h>

#include "cubemap/byte_source.h"
#include "cubemap/cube_file.h"
#include "cubemap/ktx2_format.h"
#include "cubemap/texels.h"

namespace cubemap {
namespace {

using namespace ktx2;
using texels::Kind;
using texels::Source;

struct Format {
    bool known;
    Source source;
    std::string refusal; // when not known
};

// Both ends of a range count, so 145 and 146 are each BC7. A number in no range gives an empty
// name, by which formatOf picks its general refusal.
std::string blockCompressedName(std::uint32_t vk) {
    static const struct {
        std::uint32_t first, last;
        const char* name;
    } ranges[] = {{131, 134, "BC1"},
                  {135, 136, "BC2"},
                  {137, 138, "BC3"},
                  {139, 140, "BC4"},
                  {141, 142, "BC5"},
                  {143, 144, "BC6H"},
                  {145, 146, "BC7"},
                  {147, 152, "ETC2"},
                  {153, 156, "EAC"},
                  {157, 184, "ASTC"},
                  {1000054000, 1000054007, "PVRTC"},
                  {1000066000, 1000066013, "ASTC"}};
    for (const auto& r : ranges)
        if (vk >= r.first && vk <= r.last) return r.name;
    return "";
}

// Turns a vkFormat into the layout of its texels, or into the text readKtx2 fails with. Unorm and
// sRGB variants give the same Source, so the difference between them ends here.
Format formatOf(std::uint32_t vk) {
    // r, g and b are byte positions within a texel, hence 2, 1, 0 for the BGR orders.
    auto bytes = [](int size, int r, int g, int b) { return Format{true, {Kind::Bytes, size, r, g, b, 0}, ""}; };
    switch (vk) {
        case VkR8G8B8Unorm:
        case VkR8G8B8Srgb: return bytes(3, 0, 1, 2);
        case VkB8G8R8Unorm:
        case VkB8G8R8Srgb: return bytes(3, 2, 1, 0);
        case VkR8G8B8A8Unorm:
        case VkR8G8B8A8Srgb: return bytes(4, 0, 1, 2);
        case VkB8G8R8A8Unorm:
        case VkB8G8R8A8Srgb: return bytes(4, 2, 1, 0);
        // For the float formats the second number is the texel's size in bytes and the last its
        // channel count: two halves take 4 bytes, four take 8, four singles 16.
        case VkR16G16Sfloat: return {true, {Kind::Half, 4, 0, 0, 0, 2}, ""};
        case VkR16G16B16A16Sfloat: return {true, {Kind::Half, 8, 0, 0, 0, 4}, ""};
        case VkR32G32B32A32Sfloat: return {true, {Kind::Single, 16, 0, 0, 0, 4}, ""};
        case VkE5B9G9R9UfloatPack32: return {true, {Kind::SharedExponent, 4, 0, 0, 0, 3}, ""};
        default: break;
    }
    if (vk == VkUndefined)
        return {false, {}, "vkFormat 0 (Basis Universal or another format the descriptor alone defines) is not read"};
    const std::string block = blockCompressedName(vk);
    if (!block.empty())
        return {false, {}, block + " block-compressed texels (vkFormat " + std::to_string(vk) + ") are not read"};
    return {false,
            {},
            "vkFormat " + std::to_string(vk) +
                " is not read (only 8-bit RGB(A)/BGR(A), RGBA half and "
                "32-bit floats, RG half floats and E5B9G9R9)"};
}

struct Header {
    std::uint32_t vkFormat, typeSize, width, height, depth, layers, faces, levels, scheme;
    std::uint32_t dfdOffset, dfdLength, kvdOffset, kvdLength;
    std::uint64_t sgdOffset, sgdLength;
};

// Used by both readers, so it checks only what both need: the size, the identifier, and that the
// three data ranges lie within the file. What the fields mean for an image is left to readKtx2.
Header readHeader(const ByteSource& in) {
    std::uint8_t h[HeaderBytes];
    if (in.size() < HeaderBytes) in.fail("the file ends inside the KTX2 header");
    in.read(0, h, sizeof h, "the KTX2 header");
    if (std::memcmp(h, Identifier, sizeof Identifier) != 0) in.fail("not a KTX2 file");
    Header r;
    // The order here is the order in the file: field i lies at 12 + 4 * i, so levels (i = 7) is at
    // 40 and kvdLength (i = 12) at 60, ending at 64 where the 64-bit fields start. Moving an entry
    // misreads the header.
    std::uint32_t* fields[] = {&r.vkFormat,  &r.typeSize,  &r.width,    &r.height, &r.depth,
                               &r.layers,    &r.faces,     &r.levels,   &r.scheme, &r.dfdOffset,
                               &r.dfdLength, &r.kvdOffset, &r.kvdLength};
    for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = le32(h + 12 + 4 * i);
    r.sgdOffset = le64(h + 64), r.sgdLength = le64(h + 72);
    if (!in.holds(r.dfdOffset, r.dfdLength)) in.fail("the data format descriptor lies past the end of the file");
    if (!in.holds(r.kvdOffset, r.kvdLength)) in.fail("the key/value data lie past the end of the file");
    if (!in.holds(r.sgdOffset, r.sgdLength)) in.fail("the supercompression data lie past the end of the file");
    return r;
}

} // namespace

// Refuses by header first, then reads the level index, then each level from 0 up. The texel layout
// comes from vkFormat alone; the descriptor's contents are not consulted. Code after a check uses
// the value checked, so fail must not return.
CubeLevels readKtx2(const ByteSource& in) {
    const Header h = readHeader(in);
    const Format format = formatOf(h.vkFormat);
    if (!format.known) in.fail(format.refusal);
    if (h.scheme == SupercompressionBasisLz) in.fail("BasisLZ supercompression is not read");
    if (h.scheme == SupercompressionZlib) in.fail("zlib supercompression is not read (zstd is)");
    // Past this line the scheme is none or zstd, which the else branch in the level loop relies
    // on.
    if (h.scheme != SupercompressionNone && h.scheme != SupercompressionZstd)
        in.fail("supercompression scheme " + std::to_string(h.scheme) + " is not read");
    if (h.width == 0) in.fail("pixelWidth is 0");
    if (h.height == 0) in.fail("a 1D texture (pixelHeight 0) is not read");
    if (h.depth != 0) in.fail("a 3D texture (pixelDepth " + std::to_string(h.depth) + ") is not read");
    if (h.layers != 0) in.fail("a texture array (layerCount " + std::to_string(h.layers) + ") is not read");
    if (h.faces != 6 && h.faces != 1)
        in.fail("faceCount " + std::to_string(h.faces) + " (a cube map has 6 faces, a 2D texture 1)");
    if (h.faces == 6 && h.width != h.height)
        in.fail("cube faces of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                " pixels are not square");
    const std::uint64_t levels = h.levels == 0 ? 1 : h.levels; // 0: level 0 only, the rest to be made
    const std::uint64_t texel = std::uint64_t(format.source.bytes);

    // The level index must be there before any level is looked at.
    if (!in.holds(HeaderBytes, std::uint64_t(LevelEntryBytes) * std::min<std::uint64_t>(levels, 64)) || levels > 64)
        in.fail("the level index (" + std::to_string(levels) + " levels) lies past the end of the file");
    // At most 64 levels get this far, so the index is 1536 bytes at the most, whatever count the
    // header gave.
    const std::vector<std::uint8_t> index = in.bytes(HeaderBytes, LevelEntryBytes * levels, "the level index");
    // Bytes 8 to 15 of the first entry are level 0's stored length, packed if zstd was used. The
    // face count is 1 or 6 by now, so the division is sound.
    checkCubeShape(in, h.faces, h.width, h.height, levels, le64(index.data() + 8) / h.faces);

    CubeLevels cube;
    for (int l = 0; l < int(levels); ++l) {
        const std::uint8_t* e = index.data() + LevelEntryBytes * std::size_t(l);
        const std::uint64_t offset = le64(e), length = le64(e + 8), raw = le64(e + 16);
        const std::uint64_t w = levelSide(h.width, l), ht = levelSide(h.height, l);
        // The size that the header's own numbers demand, against which the lengths below are held.
        // A 256 x 256 cube of RGBA halves needs 256 * 256 * 8 * 6 = 3145728 bytes at level 0.
        const std::uint64_t expected = w * ht * texel * h.faces;
        const std::string which = "level " + std::to_string(l);
        if (!in.holds(offset, length)) in.fail(which + " lies past the end of the file");
        if (raw != expected)
            in.fail(which + " claims " + std::to_string(raw) + " bytes; " + std::to_string(h.faces) + " x " +
                    std::to_string(w) + " x " + std::to_string(ht) + " texels are " + std::to_string(expected));
        std::vector<std::uint8_t> bytes;
        if (h.scheme == SupercompressionNone) {
            if (length != expected)
                in.fail(which + " holds " + std::to_string(length) + " bytes, not " + std::to_string(expected));
            bytes = in.bytes(offset, length, which.c_str());
        } else {
            const std::vector<std::uint8_t> packed = in.bytes(offset, length, which.c_str());
            // Asks the frame for its size before the output buffer is made. A frame may leave it
            // out; then the count from ZSTD_decompress settles it.
            const unsigned long long content = ZSTD_getFrameContentSize(packed.data(), packed.size());
            if (content == ZSTD_CONTENTSIZE_ERROR) in.fail(which + " is not zstd data");
            if (content != ZSTD_CONTENTSIZE_UNKNOWN && content != expected)
                in.fail(which + " unpacks to " + std::to_string(content) + " bytes, not " + std::to_string(expected));
            // With room for exactly the expected bytes, longer content makes zstd return an error
            // instead of writing past the end, and shorter content is caught by the comparison of
            // got.
            bytes.resize(expected);
            const std::size_t got = ZSTD_decompress(bytes.data(), bytes.size(), packed.data(), packed.size());
            if (ZSTD_isError(got)) in.fail(which + ": zstd: " + ZSTD_getErrorName(got));
            if (got != expected)
                in.fail(which + " unpacks to " + std::to_string(got) + " bytes, not " + std::to_string(expected));
        }
        // Levels join in index order, largest first, although they may lie the other way round in
        // the file; the offsets make that order irrelevant.
        addLevel(cube, format.source, bytes.data(), int(h.faces), int(w), int(ht));
    }
    return cube;
}

// Needs only a sound header, so it also works on files whose format or shape readKtx2 refuses.
// Entries come back in file order, repeated keys included.
std::vector<std::pair<std::string, std::string>> readKtx2KeyValues(const ByteSource& in) {
    const Header h = readHeader(in);
    const std::vector<std::uint8_t> kvd = in.bytes(h.kvdOffset, h.kvdLength, "the key/value data");
    std::vector<std::pair<std::string, std::string>> entries;
    // Fewer than four bytes left cannot hold a length and are ignored.
    for (std::size_t at = 0; at + 4 <= kvd.size();) {
        const std::uint32_t length = le32(kvd.data() + at);
        at += 4;
        // Compared with what remains, since at + length could wrap where size_t has 32 bits.
        if (length > kvd.size() - at) in.fail("a key/value entry runs past the key/value data");
        const char* entry = reinterpret_cast<const char*>(kvd.data() + at);
        const std::size_t keyEnd = std::string_view(entry, length).find('\0');
        // An entry of length 0 ends up here too, having no NUL to find.
        if (keyEnd == std::string_view::npos) in.fail("a key/value entry has no end to its key");
        // For the five bytes "a", NUL, "b", "c", NUL, keyEnd is 1 and the value takes 5 - 1 - 1 =
        // 3 bytes.
        std::string value(entry + keyEnd + 1, length - keyEnd - 1);
        // One closing NUL goes; a value without one stays whole, and NULs inside it are kept.
        if (!value.empty() && value.back() == '\0') value.pop_back();
        entries.emplace_back(std::string(entry, keyEnd), std::move(value));
        at += length;
        // Skips the padding to 4, counted from the start of the key/value data: after that
        // five-byte entry at is 9 and moves to 12. The outer % 4 keeps an aligned position where
        // it is. This may step past the end after an unpadded last entry, and the loop then stops.
        at += (4 - at % 4) % 4;
    }
    return entries;
}

} // namespace cubemap
