// OpenEXR pictures through the OpenEXR library. Its InputFile reads
// scanline and tiled files alike and converts half and uint channels to
// float. A band of rows at a time, so a file whose chunks are missing fails
// before the whole picture has been allocated.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfTileDescription.h>
#include <ImfVersion.h>
#include <Iex.h>

#include "pictures/hdr.h"
#include "pictures/reading.h"
#include "regular_file.h"

namespace hdr {
namespace {

// A multiple of the 16- and 32-row chunks, and both bands and chunks are counted from the window's
// first row, so such a chunk never straddles two bands; a 256-row DWAB chunk spans four.
constexpr int kBandRows = 64;

// The library's stream over a file we opened (regular files only).
class FileStream : public Imf::IStream {
public:
    FileStream(std::FILE* file, const std::string& name) : Imf::IStream(name.c_str()), file_(file) {}

    // The library asks for exact counts, so even one byte short is an error. The exception passes
    // through the library, and readExr turns it into an Error.
    bool read(char c[], int n) override {
        std::size_t got = 0;
        if (!readUpTo(file_, c, static_cast<std::size_t>(n), &got)) throw Iex::InputExc("Read error.");
        if (got != static_cast<std::size_t>(n)) throw Iex::InputExc("Unexpected end of file.");
        return true;
    }
    std::uint64_t tellg() override {
        // ftello reports failure as -1, which the unsigned cast below would turn into a huge
        // offset, so it is tested first.
        const off_t at = ftello(file_);
        if (at < 0) throw Iex::InputExc("Cannot tell the file position.");
        return static_cast<std::uint64_t>(at);
    }
    void seekg(std::uint64_t pos) override {
        if (fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) throw Iex::InputExc("Cannot seek in the file.");
    }
    void clear() override { std::clearerr(file_); }

private:
    // Borrowed: nothing here closes it, so it must stay open as long as the stream is used.
    std::FILE* file_;
};

struct Channels {
    // String literals, so copies of the struct stay valid; entries from count on are null and must
    // not be used.
    const char* names[3];
    int count; // 3 for R, G, B; 1 for Y, copied to all three afterwards
};

// R, G and B win over Y when a file has both, and other channels, such as alpha, are ignored. A
// file with only R, G and Y is read as grey from Y.
Channels chooseChannels(const Imf::ChannelList& list) {
    const auto full = [&](const char* name) {
        const Imf::Channel* channel = list.findChannel(name);
        // readBands describes its buffer with one sample per pixel, and the library refuses a
        // channel whose sampling differs from its slice.
        if (channel != nullptr && (channel->xSampling != 1 || channel->ySampling != 1))
            throw Error(std::string("channel ") + name + " is sub-sampled, which is not supported");
        return channel != nullptr;
    };
    if (full("R") && full("G") && full("B")) return {{"R", "G", "B"}, 3};
    if (full("Y")) return {{"Y", nullptr, nullptr}, 1};
    std::string names;
    for (auto it = list.begin(); it != list.end(); ++it) names += (names.empty() ? "" : ", ") + std::string(it.name());
    throw Error("no R, G and B channels and no Y channel (channels: " + (names.empty() ? "none" : names) + ")");
}

// Rows a chunk of each compression holds; the fewer, the longer the table
// of chunk offsets the library allocates as it opens a file.
int rowsPerChunk(Imf::Compression compression) {
    // A number too small here would make checkHeader count too many chunks and refuse good files.
    switch (compression) {
        case Imf::ZIP_COMPRESSION:
        case Imf::PXR24_COMPRESSION: return 16;
        case Imf::PIZ_COMPRESSION:
        case Imf::B44_COMPRESSION:
        case Imf::B44A_COMPRESSION:
        case Imf::DWAA_COMPRESSION: return 32;
        case Imf::DWAB_COMPRESSION: return 256;
        default: return 1;
    }
}

constexpr std::int64_t kMaxTilePixels = std::int64_t{1} << 20;

// Rounds up, for a of at least 0 and b of at least 1: 100 rows in chunks of 16 give 115 / 16 = 7.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// The first header, read on its own before the library opens the file: the
// picture's size within bounds, and a file long enough for the offset of
// every chunk (8 bytes each) of the full-resolution level.
void checkHeader(Imf::IStream& stream, std::uint64_t fileSize) {
    // Only stepped over here; readExr rewinds, and the library starts again from these bytes.
    char magic[4];
    int version = 0;
    stream.read(magic, 4);
    stream.read(reinterpret_cast<char*>(&version), 4); // little-endian, as on every machine we build for
    Imf::Header header;
    header.readFrom(stream, version);
    const Imath::Box2i window = header.dataWindow();
    // Both edges belong to the window, hence the + 1. In 64 bits, because the span between two
    // ints may not fit in an int.
    const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
    const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
    if (width < 1 || height < 1) throw Error("the data window holds no pixels");
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels)
        throw Error(std::to_string(width) + " x " + std::to_string(height) + " pixels are more than 2^26");
    std::int64_t chunks = ceilDiv(height, rowsPerChunk(header.compression()));
    if (header.hasTileDescription()) {
        const Imf::TileDescription& tile = header.tileDescription();
        // Must come before the divisions below, which a tile side of 0 would break.
        if (tile.xSize < 1 || tile.ySize < 1 || std::int64_t{tile.xSize} * tile.ySize > kMaxTilePixels)
            throw Error("tiles of " + std::to_string(tile.xSize) + " x " + std::to_string(tile.ySize) +
                        " pixels are not supported (at most 2^20 pixels)");
        // Tiles replace the scanline count: 1000 x 600 pixels in 256 x 256 tiles are 4 x 3 = 12
        // chunks, so 96 bytes of offsets. Smaller mipmap levels would only add to that.
        chunks = ceilDiv(width, tile.xSize) * ceilDiv(height, tile.ySize);
    }
    if (static_cast<std::uint64_t>(chunks) * 8 > fileSize)
        throw Error("the file is too short for " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels (" + std::to_string(fileSize) + " bytes, its table of " + std::to_string(chunks) +
                    " chunks alone takes " + std::to_string(chunks * 8) + ")");
    // Called for its exceptions alone: unusable channels are refused before the library opens the
    // file.
    chooseChannels(header.channels());
}

picture::FloatImage readBands(Imf::InputFile& file) {
    const Imath::Box2i window = file.header().dataWindow();
    const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
    const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
    const Channels channels = chooseChannels(file.header().channels());
    if (!file.isComplete()) throw Error("the file is incomplete: some of its pixels are missing");

    picture::FloatImage image;
    image.width = static_cast<int>(width), image.height = static_cast<int>(height);
    const std::size_t rowValues = static_cast<std::size_t>(width) * 3;
    const std::size_t total = rowValues * static_cast<std::size_t>(height);
    std::vector<float> band;
    // Rows are numbered as in the data window, which need not start at 0: rows -10 to 89 are read
    // as -10 to 53, then 54 to 89.
    for (int top = window.min.y; top <= window.max.y; top += kBandRows) {
        const int rows = static_cast<int>(std::min<std::int64_t>(kBandRows, std::int64_t{window.max.y} - top + 1));
        // Sized anew each time, as the last band may be shorter and band.size() is what gets
        // appended.
        band.assign(rowValues * rows, 0.0f);
        const Imath::Box2i bandWindow(Imath::V2i(window.min.x, top), Imath::V2i(window.max.x, top + rows - 1));
        Imf::FrameBuffer buffer;
        // Channels are interleaved, so each starts c floats in and steps 3 floats a pixel.
        // Slice::Make shifts the base pointer so that the band's first row lands at the start of
        // band; that shift depends on top, so every band needs its own frame buffer.
        for (int c = 0; c < channels.count; ++c)
            buffer.insert(channels.names[c], Imf::Slice::Make(Imf::FLOAT, band.data() + c, bandWindow,
                                                              3 * sizeof(float), rowValues * sizeof(float)));
        file.setFrameBuffer(buffer);
        file.readPixels(top, top + rows - 1);
        // Y filled only the first float of each triple; grey needs the same value in the other
        // two.
        if (channels.count == 1)
            for (std::size_t i = 0; i < band.size(); i += 3) band[i + 1] = band[i + 2] = band[i];
        detail::appendPixels(image, band.data(), band.size(), total);
    }
    return image;
}

} // namespace

// Measures the file, checks the header, then rewinds so the library can read it from the same
// start. The file stays open for the caller to close.
picture::FloatImage readExr(std::FILE* file, const std::string& name) {
    try {
        FileStream stream(file, name);
        const std::uint64_t start = stream.tellg();
        if (fseeko(file, 0, SEEK_END) != 0) throw Error("the file's size cannot be told");
        const std::uint64_t size = stream.tellg() - start;
        stream.seekg(start);
        checkHeader(stream, size);
        stream.seekg(start);
        Imf::InputFile input(stream);
        return readBands(input);
    } catch (const Error&) {
        // Our own errors go on unchanged; the handler below rewraps the library's, so callers need
        // to catch only Error.
        throw;
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
}

// The opened picture is a temporary that lasts until the whole call returns, so the file stays
// open during the read.
picture::FloatImage readExr(const std::string& path) { return readExr(detail::openPicture(path).get(), path); }

void writeExr(const std::string& path, const picture::FloatImage& image) {
    try {
        // The window's corners are inclusive: 640 x 480 pixels run from (0, 0) to (639, 479).
        const Imath::Box2i window(Imath::V2i(0, 0), Imath::V2i(image.width - 1, image.height - 1));
        Imf::Header header(window, window);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::FrameBuffer buffer;
        const char* names[3] = {"R", "G", "B"};
        // Byte steps through the interleaved floats: 12 a pixel, and 7680 a row at a width of 640.
        const std::size_t pixel = 3 * sizeof(float), row = pixel * static_cast<std::size_t>(image.width);
        for (int c = 0; c < 3; ++c) {
            header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
            buffer.insert(names[c], Imf::Slice::Make(Imf::FLOAT, image.rgb.data() + c, window, pixel, row));
        }
        // The header is written from here on, so the channels must already be in it; the frame
        // buffer must be set before any pixels are written.
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(buffer);
        file.writePixels(image.height);
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
}

} // namespace hdr
