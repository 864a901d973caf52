// KTX2 files: a header, an index of levels, a data format descriptor,
// key/value data, then the levels, the smallest first.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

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

} // namespace

void writeKtx2(std::FILE* out, const CubeLevels& cube, const CubeFileOptions& options) {
    texels::checkCube(cube, options.format, "KTX2");
    if (options.zstdLevel < 0 || options.zstdLevel > ZSTD_maxCLevel())
        throw picture::Error("cannot write KTX2: zstd level " + std::to_string(options.zstdLevel) + " is not 0 to " +
                             std::to_string(ZSTD_maxCLevel()));
    const std::vector<std::uint8_t> dfd = descriptor(options.format), kvd = keyValueData(options);
    const int levels = cube.levels();
    std::vector<std::vector<std::uint8_t>> data(static_cast<std::size_t>(levels));
    std::vector<std::uint64_t> rawLength(static_cast<std::size_t>(levels));
    for (int l = 0; l < levels; ++l) {
        data[size_t(l)] = texels::levelBytes(cube, l, options.format);
        rawLength[size_t(l)] = data[size_t(l)].size();
        if (options.zstdLevel > 0) data[size_t(l)] = compressed(data[size_t(l)], options.zstdLevel);
    }

    // Where everything goes: levels from the smallest, each aligned.
    const std::uint64_t alignment =
        options.zstdLevel > 0 ? 1 : std::lcm(std::uint64_t(texels::texelBytes(options.format)), std::uint64_t(4));
    const std::uint64_t dfdOffset = HeaderBytes + LevelEntryBytes * std::uint64_t(levels),
                        kvdOffset = dfdOffset + dfd.size();
    std::vector<std::uint64_t> offset(static_cast<std::size_t>(levels));
    std::uint64_t end = kvdOffset + kvd.size();
    for (int l = levels - 1; l >= 0; --l) {
        end = (end + alignment - 1) / alignment * alignment;
        offset[size_t(l)] = end;
        end += data[size_t(l)].size();
    }
    if (dfdOffset + dfd.size() + kvd.size() > UINT32_MAX)
        throw picture::Error("cannot write KTX2: too much key/value data");

    std::vector<std::uint8_t> head(Identifier, Identifier + sizeof Identifier);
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
        appendLe64(head, offset[size_t(l)]), appendLe64(head, data[size_t(l)].size()),
            appendLe64(head, rawLength[size_t(l)]);
    head.insert(head.end(), dfd.begin(), dfd.end());
    head.insert(head.end(), kvd.begin(), kvd.end());
    texels::writeAll(out, head.data(), head.size());
    std::uint64_t at = head.size();
    const std::uint8_t zeros[16] = {};
    for (int l = levels - 1; l >= 0; --l) {
        texels::writeAll(out, zeros, std::size_t(offset[size_t(l)] - at));
        texels::writeAll(out, data[size_t(l)].data(), data[size_t(l)].size());
        at = offset[size_t(l)] + data[size_t(l)].size();
    }
    texels::flushAll(out);
}

} // namespace cubemap
