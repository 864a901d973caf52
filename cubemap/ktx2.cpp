// KTX2 files: a header, an index of levels, a data format descriptor,
// key/value data, then the levels, the smallest first.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <future>
#include <cstdint>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <zstd.h>

#include "byte_order.h"
#include "cubemap/cube_file.h"
#include "cubemap/ktx2_format.h"
#include "cubemap/texels.h"

namespace cubemap {
namespace {

using byte_order::appendLe16;
using byte_order::appendLe32;
using namespace ktx2;

void appendLe64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    appendLe32(out, std::uint32_t(v)), appendLe32(out, std::uint32_t(v >> 32));
}

struct Sample {
    int bitOffset, bitLength, channel; // channel with its qualifier bits
    std::uint32_t lower, upper;
};

// The basic descriptor block of each format we write.
std::vector<std::uint8_t> descriptor(TexelFormat format) {
    std::vector<Sample> samples;
    int transfer = TransferLinear;
    const std::uint32_t minusOne = 0xbf800000u, one = 0x3f800000u; // -1.0f and 1.0f
    switch (format) {
        case TexelFormat::Rgba8Srgb:
            transfer = TransferSrgb;
            // Alpha is not sRGB-coded: its sample says so.
            samples = {{0, 8, ChannelRed, 0, 255},
                       {8, 8, ChannelGreen, 0, 255},
                       {16, 8, ChannelBlue, 0, 255},
                       {24, 8, ChannelAlpha | QualifierLinear, 0, 255}};
            break;
        case TexelFormat::Rgba16Float:
            for (int c : {ChannelRed, ChannelGreen, ChannelBlue, ChannelAlpha})
                samples.push_back({16 * int(samples.size()), 16, c | QualifierFloat | QualifierSigned, minusOne, one});
            break;
        case TexelFormat::Rg16Float:
            for (int c : {ChannelRed, ChannelGreen})
                samples.push_back({16 * int(samples.size()), 16, c | QualifierFloat | QualifierSigned, minusOne, one});
            break;
        case TexelFormat::Rgb9e5Float:
            // Each channel twice: its mantissa, then the shared exponent with
            // its bias (15) and largest value (31).
            for (int c : {ChannelRed, ChannelGreen, ChannelBlue}) {
                samples.push_back({9 * c, 9, c, 0, 8448});
                samples.push_back({27, 5, c | QualifierExponent, 15, 31});
            }
            break;
    }
    std::vector<std::uint8_t> out;
    const std::uint32_t blockSize = 24 + 16 * std::uint32_t(samples.size());
    appendLe32(out, 4 + blockSize);                 // dfdTotalSize
    appendLe32(out, 0);                             // vendorId 0 (Khronos), descriptorType 0 (basic)
    appendLe16(out, 2), appendLe16(out, blockSize); // versionNumber 2
    out.push_back(ColorModelRgbsda), out.push_back(PrimariesBt709), out.push_back(std::uint8_t(transfer));
    out.push_back(0);                                           // flags: straight alpha
    appendLe32(out, 0);                                         // texel block 1 x 1 x 1 x 1 (each stored less one)
    appendLe32(out, std::uint32_t(texels::texelBytes(format))); // bytesPlane0, bytesPlane1..3
    appendLe32(out, 0);                                         // bytesPlane4..7
    for (const Sample& s : samples) {
        appendLe16(out, std::uint16_t(s.bitOffset));
        out.push_back(std::uint8_t(s.bitLength - 1)), out.push_back(std::uint8_t(s.channel));
        appendLe32(out, 0); // sample position 0, 0, 0, 0
        appendLe32(out, s.lower), appendLe32(out, s.upper);
    }
    return out;
}

// Keys sorted byte by byte, each entry: length, key, NUL, value, NUL, padding to 4.
std::vector<std::uint8_t> keyValueData(const CubeFileOptions& options) {
    std::vector<std::pair<std::string, std::string>> entries = options.keyValues;
    const bool ownWriter =
        std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.first == "KTXwriter"; });
    if (!ownWriter) entries.emplace_back("KTXwriter", std::string("zenivo collection ") + COLLECTION_VERSION);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [key, value] = entries[i];
        if (key.empty() || key.find('\0') != std::string::npos)
            throw picture::Error("cannot write KTX2: a key must be a text of one or more characters");
        if (i > 0 && entries[i - 1].first == key)
            throw picture::Error("cannot write KTX2: the key \"" + key + "\" is given twice");
        appendLe32(out, std::uint32_t(key.size() + 1 + value.size() + 1));
        out.insert(out.end(), key.begin(), key.end());
        out.push_back(0);
        out.insert(out.end(), value.begin(), value.end());
        out.push_back(0);
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> compressed(const std::vector<std::uint8_t>& raw, int level) {
    std::vector<std::uint8_t> out(ZSTD_compressBound(raw.size()));
    ZSTD_CCtx* context = ZSTD_createCCtx();
    if (!context) throw picture::Error("cannot write KTX2: out of memory for zstd");
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
    // Large levels on every core, when the library was built with threads.
    if (raw.size() >= (std::size_t(1) << 20))
        ZSTD_CCtx_setParameter(context, ZSTD_c_nbWorkers, int(std::max(1u, std::thread::hardware_concurrency())));
    const std::size_t size = ZSTD_compress2(context, out.data(), out.size(), raw.data(), raw.size());
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size)) throw picture::Error(std::string("cannot write KTX2: zstd: ") + ZSTD_getErrorName(size));
    out.resize(size);
    return out;
}

// Where everything goes, and the bytes before the first level: the header,
// the level index, the descriptor and the key/value data.
struct Plan {
    int levels = 0, faces = 0;
    std::vector<std::uint64_t> rawLength, length, offset;
    std::uint64_t end = 0; // of the last level, the largest
    std::vector<std::uint8_t> head;
};

void checkOptions(const CubeFileOptions& options) {
    if (options.zstdLevel < 0 || options.zstdLevel > ZSTD_maxCLevel())
        throw picture::Error("cannot write KTX2: zstd level " + std::to_string(options.zstdLevel) + " is not 0 to " +
                             std::to_string(ZSTD_maxCLevel()));
}

std::uint64_t rawLengthOf(const CubeLevels& cube, int level, TexelFormat format) {
    return std::uint64_t(std::max(1, cube.size() >> level)) * std::uint64_t(std::max(1, cube.height() >> level)) *
           std::uint64_t(texels::texelBytes(format)) * std::uint64_t(cube.faces());
}

// length: each level's bytes as stored (packed or not).
Plan planOf(const CubeLevels& cube, int levels, const CubeFileOptions& options, std::vector<std::uint64_t> length) {
    const std::vector<std::uint8_t> dfd = descriptor(options.format), kvd = keyValueData(options);
    Plan plan;
    plan.levels = levels, plan.faces = cube.faces();
    for (int l = 0; l < levels; ++l) plan.rawLength.push_back(rawLengthOf(cube, l, options.format));
    plan.length = std::move(length);
    // Levels from the smallest, each aligned.
    const std::uint64_t alignment =
        options.zstdLevel > 0 ? 1 : std::lcm(std::uint64_t(texels::texelBytes(options.format)), std::uint64_t(4));
    const std::uint64_t dfdOffset = HeaderBytes + LevelEntryBytes * std::uint64_t(levels),
                        kvdOffset = dfdOffset + dfd.size();
    plan.offset.resize(static_cast<std::size_t>(levels));
    std::uint64_t end = kvdOffset + kvd.size();
    for (int l = levels - 1; l >= 0; --l) {
        end = (end + alignment - 1) / alignment * alignment;
        plan.offset[size_t(l)] = end;
        end += plan.length[size_t(l)];
    }
    plan.end = end;
    if (dfdOffset + dfd.size() + kvd.size() > UINT32_MAX)
        throw picture::Error("cannot write KTX2: too much key/value data");

    std::vector<std::uint8_t>& head = plan.head;
    head.assign(Identifier, Identifier + sizeof Identifier);
    const bool eightBit = options.format == TexelFormat::Rgba8Srgb;
    appendLe32(head, vkFormatOf(options.format));
    appendLe32(head, eightBit ? 1 : options.format == TexelFormat::Rgb9e5Float ? 4 : 2); // typeSize
    appendLe32(head, std::uint32_t(cube.size()));
    appendLe32(head, cube.faces() == 6 ? std::uint32_t(cube.size()) : std::uint32_t(cube.height()));
    appendLe32(head, 0); // pixelDepth
    appendLe32(head, 0); // layerCount: not an array
    appendLe32(head, std::uint32_t(cube.faces()));
    appendLe32(head, std::uint32_t(levels));
    appendLe32(head, options.zstdLevel > 0 ? SupercompressionZstd : SupercompressionNone);
    appendLe32(head, std::uint32_t(dfdOffset)), appendLe32(head, std::uint32_t(dfd.size()));
    appendLe32(head, kvd.empty() ? 0 : std::uint32_t(kvdOffset)), appendLe32(head, std::uint32_t(kvd.size()));
    appendLe64(head, 0), appendLe64(head, 0); // no supercompression global data
    for (int l = 0; l < levels; ++l)
        appendLe64(head, plan.offset[size_t(l)]), appendLe64(head, plan.length[size_t(l)]),
            appendLe64(head, plan.rawLength[size_t(l)]);
    head.insert(head.end(), dfd.begin(), dfd.end());
    head.insert(head.end(), kvd.begin(), kvd.end());
    return plan;
}

std::vector<std::uint8_t> packedLevel(const CubeLevels& cube, int level, const CubeFileOptions& options,
                                      std::vector<std::uint8_t>& bytes) {
    texels::encodeFaces(cube, level, 0, cube.faces(), options.format, bytes);
    return compressed(bytes, options.zstdLevel);
}

// The zeros from at up to level l's offset, then the level: its stored
// bytes when given (packed, or encoded ahead), else encoded a face at a
// time into bytes (a buffer of one face, reused). Returns where it ends.
std::uint64_t writeLevel(std::FILE* out, const CubeLevels& cube, const Plan& plan, int l, std::uint64_t at,
                         const std::vector<std::uint8_t>* stored, TexelFormat format,
                         std::vector<std::uint8_t>& bytes) {
    const std::uint8_t zeros[16] = {};
    texels::writeAll(out, zeros, std::size_t(plan.offset[size_t(l)] - at));
    if (stored) {
        texels::writeAll(out, stored->data(), stored->size());
    } else {
        for (int f = 0; f < plan.faces; ++f) {
            texels::encodeFaces(cube, l, f, 1, format, bytes);
            texels::writeAll(out, bytes.data(), bytes.size());
        }
    }
    return plan.offset[size_t(l)] + plan.length[size_t(l)];
}

void seekTo(std::FILE* out, long base, std::uint64_t at) {
    if (at > std::uint64_t(LONG_MAX - base) || std::fseek(out, base + long(at), SEEK_SET) != 0) {
        const int error = errno;
        throw picture::Error(std::string("cannot write: ") + std::strerror(error ? error : EIO));
    }
}

} // namespace

void writeKtx2(std::FILE* out, const CubeLevels& cube, const CubeFileOptions& options) {
    texels::checkCube(cube, options.format, "KTX2");
    checkOptions(options);
    const int levels = cube.levels();
    // Packed levels are kept until the index is written; plain ones are
    // encoded as they are written.
    std::vector<std::vector<std::uint8_t>> packed(static_cast<std::size_t>(levels));
    std::vector<std::uint64_t> length;
    std::vector<std::uint8_t> bytes;
    for (int l = 0; l < levels; ++l) {
        if (options.zstdLevel > 0) packed[size_t(l)] = packedLevel(cube, l, options, bytes);
        length.push_back(options.zstdLevel > 0 ? packed[size_t(l)].size() : rawLengthOf(cube, l, options.format));
    }
    const Plan plan = planOf(cube, levels, options, std::move(length));
    texels::writeAll(out, plan.head.data(), plan.head.size());
    std::uint64_t at = plan.head.size();
    for (int l = levels - 1; l >= 0; --l) {
        at = writeLevel(out, cube, plan, l, at, options.zstdLevel > 0 ? &packed[size_t(l)] : nullptr, options.format,
                        bytes);
        packed[size_t(l)] = {};
    }
    texels::flushAll(out);
}

void writeKtx2WithMipLevels(std::FILE* out, CubeLevels& cube, const CubeFileOptions& options) {
    texels::checkMipSource(cube);
    if (cube.highDynamicRange())
        cube.linear.resize(1);
    else
        cube.eightBit.resize(1);
    texels::checkCube(cube, options.format, "KTX2");
    checkOptions(options);
    // A stream that appends whatever its position puts every write at the
    // end, as a pipe does: there, every level is made before the first byte.
    const long base = std::ftell(out);
    const int flags = ::fcntl(::fileno(out), F_GETFL);
    const bool seekable = base >= 0 && flags >= 0 && !(flags & O_APPEND) && std::fseek(out, base, SEEK_SET) == 0;
    if (!seekable && options.zstdLevel == 0) {
        addMipLevels(cube);
        writeKtx2(out, cube, options);
        return;
    }
    // The smaller levels, made and encoded (or packed) on the other cores
    // while level 0 is written (or packed); they read level 0 only, and
    // join the cube once it is done. stored[l - 1] holds level l's bytes.
    struct Smaller {
        CubeLevels levels;
        std::vector<std::vector<std::uint8_t>> stored;
    };
    auto below = std::async(std::launch::async, [&cube, &options] {
        Smaller smaller{texels::levelsBelow(cube), {}};
        std::vector<std::uint8_t> bytes;
        for (int l = 0; l < smaller.levels.levels(); ++l) {
            if (options.zstdLevel > 0) {
                smaller.stored.push_back(packedLevel(smaller.levels, l, options, bytes));
            } else {
                texels::encodeFaces(smaller.levels, l, 0, smaller.levels.faces(), options.format, bytes);
                smaller.stored.push_back(std::move(bytes));
            }
        }
        return smaller;
    });
    const int levels = mipLevelCount(cube.size(), cube.height());
    std::vector<std::vector<std::uint8_t>> stored(static_cast<std::size_t>(levels));
    const auto joinLevels = [&] {
        Smaller smaller = below.get();
        for (std::size_t l = 0; l < smaller.stored.size(); ++l) stored[l + 1] = std::move(smaller.stored[l]);
        if (cube.highDynamicRange())
            for (auto& level : smaller.levels.linear) cube.linear.push_back(std::move(level));
        else
            for (auto& level : smaller.levels.eightBit) cube.eightBit.push_back(std::move(level));
    };
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> length;
    if (options.zstdLevel > 0) {
        // Lengths are known only once every level is packed.
        stored[0] = packedLevel(cube, 0, options, bytes);
        joinLevels();
        for (const auto& level : stored) length.push_back(level.size());
    } else {
        for (int l = 0; l < levels; ++l) length.push_back(rawLengthOf(cube, l, options.format));
    }
    const Plan plan = planOf(cube, levels, options, std::move(length));
    std::uint64_t at = 0;
    if (options.zstdLevel == 0) {
        // Plain levels lie where their sizes say: level 0, at the end of
        // the file, goes first, then the head and the smaller levels.
        at = levels > 1 ? plan.offset[1] + plan.length[1] : plan.head.size();
        seekTo(out, base, at);
        writeLevel(out, cube, plan, 0, at, nullptr, options.format, bytes);
        joinLevels();
        seekTo(out, base, 0);
    }
    texels::writeAll(out, plan.head.data(), plan.head.size());
    at = plan.head.size();
    const int smallest = options.zstdLevel > 0 ? 0 : 1;
    for (int l = levels - 1; l >= smallest; --l) {
        at = writeLevel(out, cube, plan, l, at, &stored[size_t(l)], options.format, bytes);
        stored[size_t(l)] = {};
    }
    if (options.zstdLevel == 0) seekTo(out, base, plan.end);
    texels::flushAll(out);
}

} // namespace cubemap
