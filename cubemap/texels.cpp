/*
 * Converts between faces held as RGB pixels and the little-endian texels stored in files.
 * encodeFaces relies on what checkCube verifies, so checkCube has to come first; it splits the
 * faces into bands of rows that encodePixels fills, on several threads when the work is large.
 * Reading goes through decodeFace, which follows a Source description of the texel layout.
 * writeAll and flushAll turn stdio failures into picture::Error.
 */
#include "cubemap/texels.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "cubemap/resample.h"
#include "pictures/half_float.h"
#include "pictures/shared_exponent.h"

namespace cubemap::texels {
namespace {

// Shifting puts the low byte first whatever the machine's own order: 0x3c00 is stored as 00 3c.
void storeLe16(std::uint8_t* p, std::uint16_t v) { p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8); }
void storeLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
std::uint16_t loadLe16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t loadLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace

int texelBytes(TexelFormat format) {
    switch (format) {
        case TexelFormat::Rgba8Srgb: return 4;
        case TexelFormat::Rgba16Float: return 8;
        case TexelFormat::Rgb9e5Float: return 4;
        case TexelFormat::Rg16Float: return 4;
    }
    return 4;
}

void encodePixels(const std::uint8_t* in, std::size_t pixels, std::uint8_t* out) {
    for (std::size_t i = 0; i < pixels; ++i, in += 3, out += 4)
        out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
}

// in has three floats a pixel whatever the format, and Rg16Float drops the third. out must have
// room for pixels * texelBytes(format) bytes.
void encodePixels(const float* in, std::size_t pixels, TexelFormat format, std::uint8_t* out) {
    switch (format) {
        case TexelFormat::Rgba16Float:
            for (std::size_t i = 0; i < pixels; ++i, in += 3, out += 8) {
                for (int c = 0; c < 3; ++c) storeLe16(out + 2 * c, picture::radianceHalf(in[c]));
                storeLe16(out + 6, 0x3c00); // 1.0
            }
            break;
        case TexelFormat::Rg16Float:
            // A table's two values, not light: kept as IEEE rounds them.
            for (std::size_t i = 0; i < pixels; ++i, in += 3, out += 4)
                storeLe16(out, picture::halfFromFloat(in[0])), storeLe16(out + 2, picture::halfFromFloat(in[1]));
            break;
        case TexelFormat::Rgb9e5Float:
            for (std::size_t i = 0; i < pixels; ++i, in += 3, out += 4)
                storeLe32(out, picture::sharedExponentFromRgb(in[0], in[1], in[2]));
            break;
        case TexelFormat::Rgba8Srgb: break; // 8-bit faces only; the writers check
    }
}

// Channels are picked by byte offset: with bytes 4 and red, green, blue at 2, 1, 0, a blue-first
// texel is reordered and its fourth byte skipped. face must already have its size, which decides
// how much of in is read.
void decodeFace(const Source& source, const std::uint8_t* in, picture::Picture& face) {
    const std::size_t pixels = std::size_t(face.width) * face.height;
    std::uint8_t* out = face.rgb.data();
    for (std::size_t i = 0; i < pixels; ++i, in += source.bytes, out += 3)
        out[0] = in[source.red], out[1] = in[source.green], out[2] = in[source.blue];
}

void decodeFace(const Source& source, const std::uint8_t* in, picture::FloatImage& face) {
    const std::size_t pixels = std::size_t(face.width) * face.height;
    float* out = face.rgb.data();
    for (std::size_t i = 0; i < pixels; ++i, in += source.bytes, out += 3) {
        switch (source.kind) {
            // Channels the source lacks become 0, so a two-channel table decodes to R, G, 0. A
            // fourth channel is stepped over by source.bytes.
            case Kind::Half:
                for (int c = 0; c < 3; ++c)
                    out[c] = c < source.channels ? picture::floatFromHalf(loadLe16(in + 2 * c)) : 0.0f;
                break;
            case Kind::Single:
                for (int c = 0; c < 3; ++c) {
                    float v = 0;
                    // memcpy, because in + 4 * c need not be aligned for a float.
                    if (c < source.channels) std::memcpy(&v, in + 4 * c, 4); // files are little-endian, as we are
                    out[c] = v;
                }
                break;
            case Kind::SharedExponent: picture::rgbFromSharedExponent(loadLe32(in), out); break;
            case Kind::Bytes:
                for (int c = 0; c < 3; ++c) out[c] = 0; // 8-bit sources are read as Picture
                break;
        }
    }
}

// The order matters: fail throws, so each test can rely on those before it, and the faces and size
// are only asked for once a level is known to exist.
void checkCube(const CubeLevels& cube, TexelFormat format, const char* fileKind) {
    const std::string kind = fileKind;
    auto fail = [&](const std::string& why) { throw picture::Error("cannot write " + kind + ": " + why); };
    if (cube.levels() == 0) fail("the cube has no level");
    const bool eightBitFormat = format == TexelFormat::Rgba8Srgb;
    if (!cube.eightBit.empty() && !cube.linear.empty()) fail("the cube holds both 8-bit and float faces");
    // Both sides true means an 8-bit format with float faces, both false a float format with 8-bit
    // faces; a matching pair differs.
    if (eightBitFormat == cube.highDynamicRange())
        fail(eightBitFormat ? "8-bit sRGB texels need 8-bit faces" : "float texels need float faces");
    const int faces = cube.faces(), width = cube.size(), height = cube.height();
    if (faces != 6 && faces != 1) fail(std::to_string(faces) + " faces (a cube has 6, a table 1)");
    if (width < 1 || height < 1) fail("empty faces");
    if (faces == 6 && width != height) fail("cube faces must be square");
    const int most = mipLevelCount(width, height);
    if (cube.levels() > most) fail(std::to_string(cube.levels()) + " levels, more than a 1x1 level allows");
    for (int level = 0; level < cube.levels(); ++level) {
        // Each side halves on its own and stops at 1: a 5 x 3 table goes on to 2 x 1, then 1 x 1.
        const int w = std::max(1, width >> level), h = std::max(1, height >> level);
        const std::size_t count =
            cube.highDynamicRange() ? cube.linear[size_t(level)].size() : cube.eightBit[size_t(level)].size();
        if (int(count) != faces) fail("level " + std::to_string(level) + " has " + std::to_string(count) + " faces");
        for (std::size_t f = 0; f < count; ++f) {
            // The buffer length is tested as well as the stated size, because encodeFaces reads
            // through raw pointers computed from that size.
            const bool fits =
                cube.highDynamicRange()
                    ? cube.linear[size_t(level)][f].width == w && cube.linear[size_t(level)][f].height == h &&
                          cube.linear[size_t(level)][f].rgb.size() == size_t(w) * h * 3
                    : cube.eightBit[size_t(level)][f].width == w && cube.eightBit[size_t(level)][f].height == h &&
                          cube.eightBit[size_t(level)][f].rgb.size() == size_t(w) * h * 3;
            if (!fits)
                fail("face " + std::to_string(f) + " of level " + std::to_string(level) + " is not " +
                     std::to_string(w) + " x " + std::to_string(h));
        }
    }
}

// level must exist and firstFace + faces must stay within the cube. Work of 2^19 pixels or more
// goes to parallelFor: six 256 x 256 faces (393,216 pixels) stay on this thread, six of 512 x 512
// (1,572,864) do not.
void encodeFaces(const CubeLevels& cube, int level, int firstFace, int faces, TexelFormat format,
                 std::vector<std::uint8_t>& bytes) {
    const int w = std::max(1, cube.size() >> level), h = std::max(1, cube.height() >> level);
    const std::size_t faceBytes = std::size_t(w) * h * texelBytes(format);
    bytes.resize(faceBytes * faces); // a buffer used before keeps its pages
    // Bands of rows of every face, so that small levels do not wait on threads.
    const int bands = std::min(h, 16);
    // Copying texels is cheap: only large faces are worth the threads.
    forEachJob(
        faces * bands, std::size_t(w) * h * faces,
        [&](int job) {
            // Jobs are numbered face by face. With h = 100 and 16 bands, job 18 is band 2 of face
            // 1, rows 12 to 17. One band's bottom is the next one's top, so each row is encoded
            // once and threads write to separate bytes.
            const int f = job / bands, band = job % bands, top = h * band / bands, bottom = h * (band + 1) / bands;
            if (top == bottom) return;
            std::uint8_t* out = bytes.data() + faceBytes * f + std::size_t(top) * w * texelBytes(format);
            const std::size_t first = std::size_t(top) * w, pixels = std::size_t(bottom - top) * w;
            // The output is placed by f, counted from 0, but the source face is counted from
            // firstFace.
            const std::size_t face = std::size_t(firstFace + f);
            if (cube.highDynamicRange())
                encodePixels(cube.linear[size_t(level)][face].rgb.data() + 3 * first, pixels, format, out);
            else
                encodePixels(cube.eightBit[size_t(level)][face].rgb.data() + 3 * first, pixels, out);
        },
        std::size_t(1) << 19);
}

// Jobs may overlap in time in the second branch, so body must not depend on their order or write
// to the same place in two of them.
void forEachJob(int count, std::size_t pixels, const std::function<void(int)>& body, std::size_t serialBelow) {
    if (pixels < serialBelow) {
        for (int i = 0; i < count; ++i) body(i);
    } else {
        parallelFor(count, body);
    }
}

void writeAll(std::FILE* out, const void* data, std::size_t count) {
    if (count == 0) return;
    if (std::fwrite(data, 1, count, out) != count) {
        // Saved before the message is built, since allocating the string could change errno. When
        // errno is 0, EIO still gives the message a reason.
        const int error = errno;
        throw picture::Error(std::string("cannot write: ") + std::strerror(error ? error : EIO));
    }
}

void flushAll(std::FILE* out) {
    // ferror also catches a failure that an earlier write left on the stream, even when this flush
    // succeeds.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        const int error = errno;
        throw picture::Error(std::string("cannot write: ") + std::strerror(error ? error : EIO));
    }
}

} // namespace cubemap::texels
