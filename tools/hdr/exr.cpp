// OpenEXR pictures read through the OpenEXR library's C core, which reads
// the header within bounds of its own, tells a chunk that decodes short, and
// converts half and uint channels to float; written through its C++ classes.
// A band of rows at a time, so a file whose chunks are missing fails before
// the whole picture has been allocated.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>

#include <openexr.h>

#include "hdr.h"
#include "picture_limits.h"
#include "reading.h"
#include "regular_file.h"

namespace hdr {
namespace {

constexpr int kBandRows = 64;

struct Channels {
    const char* names[3];
    int count; // 3 for R, G, B; 1 for Y, copied to all three afterwards
};

Channels chooseChannels(const exr_attr_chlist_t& list) {
    const auto full = [&](const char* name) {
        for (int i = 0; i < list.num_channels; ++i) {
            const exr_attr_chlist_entry_t& channel = list.entries[i];
            if (std::string_view(channel.name.str, static_cast<std::size_t>(channel.name.length)) != name) continue;
            if (channel.x_sampling != 1 || channel.y_sampling != 1)
                throw Error(std::string("channel ") + name + " is sub-sampled, which is not supported");
            return true;
        }
        return false;
    };
    if (full("R") && full("G") && full("B")) return {{"R", "G", "B"}, 3};
    if (full("Y")) return {{"Y", nullptr, nullptr}, 1};
    std::string names;
    for (int i = 0; i < list.num_channels; ++i)
        names += (names.empty() ? "" : ", ") +
                 detail::shownText(
                     std::string_view(list.entries[i].name.str, static_cast<std::size_t>(list.entries[i].name.length)),
                     false);
    throw Error("no R, G and B channels and no Y channel (channels: " + (names.empty() ? "none" : names) + ")");
}

// Rows a chunk of each compression holds; the fewer, the longer the table
// of chunk offsets the library allocates as it opens a file.
int rowsPerChunk(exr_compression_t compression) {
    switch (compression) {
        case EXR_COMPRESSION_ZIP:
        case EXR_COMPRESSION_PXR24: return 16;
        case EXR_COMPRESSION_PIZ:
        case EXR_COMPRESSION_B44:
        case EXR_COMPRESSION_B44A:
        case EXR_COMPRESSION_DWAA: return 32;
        case EXR_COMPRESSION_DWAB: return 256;
        default: return 1;
    }
}

// The most bytes of pixels one byte of a chunk can decode to, for the
// compressions where that is known: run-length codes of 2 bytes for 128,
// deflate's 1032 to 1 (ZIP; PXR24 also widens 24-bit floats to 32), B44's 14
// bytes for 32 (3 for a flat block with B44A). 0: not bounded here (PIZ, DWA).
std::uint64_t mostBytesPerByte(exr_compression_t compression) {
    switch (compression) {
        case EXR_COMPRESSION_NONE: return 1;
        case EXR_COMPRESSION_RLE: return 64;
        case EXR_COMPRESSION_ZIPS:
        case EXR_COMPRESSION_ZIP: return 1033;
        case EXR_COMPRESSION_PXR24: return 1378;
        case EXR_COMPRESSION_B44: return 3;
        case EXR_COMPRESSION_B44A: return 11;
        default: return 0;
    }
}

constexpr std::int64_t kMaxTilePixels = std::int64_t{1} << 20;

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

struct Window {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// What the reader needs of the first header, checked.
struct Geometry {
    Window data, display;
    int tileWidth = 0, tileHeight = 0; // 0 for scanline files
};

Window windowOf(const exr_attr_box2i_t& box, const char* what) {
    const std::int64_t width = std::int64_t{box.max.x} - box.min.x + 1;
    const std::int64_t height = std::int64_t{box.max.y} - box.min.y + 1;
    if (width < 1 || height < 1) throw Error(std::string("the ") + what + " holds no pixels");
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kPicturePixelsAtMost)
        throw Error(std::to_string(width) + " x " + std::to_string(height) + " pixels are more than 2^26" +
                    (std::string(what) == "display window" ? "" : " in the data window"));
    return {box.min.x, box.min.y, box.max.x, box.max.y};
}

// The library's C core, reading through our open file: it tells a chunk that
// decodes to fewer bytes than its pixels need (the C++ reader leaves the rest
// of such a chunk unset), and it reads only the chunks asked for.
struct CoreInput {
    std::FILE* file;
    std::uint64_t start, size;
    std::string error; // the library's last message
};

std::int64_t coreRead(exr_const_context_t, void* user, void* buffer, std::uint64_t count, std::uint64_t offset,
                      exr_stream_error_func_ptr_t) {
    auto* in = static_cast<CoreInput*>(user);
    if (offset > in->size) return -1;
    if (fseeko(in->file, static_cast<off_t>(in->start + offset), SEEK_SET) != 0) return -1;
    std::size_t got = 0;
    if (!readUpTo(in->file, buffer, std::min<std::uint64_t>(count, in->size - offset), &got)) return -1;
    return static_cast<std::int64_t>(got);
}

std::int64_t coreSize(exr_const_context_t, void* user) {
    return static_cast<std::int64_t>(static_cast<CoreInput*>(user)->size);
}

void coreError(exr_const_context_t context, exr_result_t, const char* message) {
    void* user = nullptr;
    if (exr_get_user_data(context, &user) == EXR_ERR_SUCCESS && user != nullptr)
        static_cast<CoreInput*>(user)->error = message;
}

struct Context {
    exr_context_t handle = nullptr;
    ~Context() {
        if (handle != nullptr) exr_finish(&handle);
    }
};

struct Decoder {
    exr_decode_pipeline_t pipeline{}; // all zero, as the library's initializer makes it
    exr_const_context_t context = nullptr;
    bool started = false;
    ~Decoder() {
        if (started) exr_decoding_destroy(context, &pipeline);
    }
};

// The first header, as the library read it: the picture's size within
// bounds, a file long enough for the offset of every chunk (8 bytes each) of
// the full-resolution level (the library reads that table whole), and what
// follows the table able to hold that many pixels. The display window is the
// picture; the data window is what the file stores, and both are held to the
// rule.
Geometry checkHeader(exr_const_context_t context, const CoreInput& in, Channels& channels) {
    const auto check = [&](exr_result_t result) {
        if (result != EXR_ERR_SUCCESS) throw Error(in.error.empty() ? exr_get_default_error_message(result) : in.error);
    };
    exr_storage_t storage;
    check(exr_get_storage(context, 0, &storage));
    if (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED)
        throw Error("deep pictures (several samples a pixel) are not supported");
    exr_attr_box2i_t display, data;
    check(exr_get_display_window(context, 0, &display));
    check(exr_get_data_window(context, 0, &data));
    Geometry g;
    g.display = windowOf(display, "display window");
    g.data = windowOf(data, "data window");
    exr_compression_t compression;
    check(exr_get_compression(context, 0, &compression));
    const std::int64_t width = g.data.width(), height = g.data.height();
    std::int64_t chunks = ceilDiv(height, rowsPerChunk(compression));
    if (storage == EXR_STORAGE_TILED) {
        std::uint32_t xSize = 0, ySize = 0;
        exr_tile_level_mode_t levels;
        exr_tile_round_mode_t rounding;
        check(exr_get_tile_descriptor(context, 0, &xSize, &ySize, &levels, &rounding));
        if (xSize < 1 || ySize < 1 || std::uint64_t{xSize} * ySize > kMaxTilePixels)
            throw Error("tiles of " + std::to_string(xSize) + " x " + std::to_string(ySize) +
                        " pixels are not supported (at most 2^20 pixels)");
        chunks = ceilDiv(width, xSize) * ceilDiv(height, ySize);
        g.tileWidth = static_cast<int>(xSize), g.tileHeight = static_cast<int>(ySize);
    }
    if (static_cast<std::uint64_t>(chunks) * 8 > in.size)
        throw Error("the file is too short for " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels (" + std::to_string(in.size) + " bytes, its table of " + std::to_string(chunks) +
                    " chunks alone takes " + std::to_string(chunks * 8) + ")");
    const exr_attr_chlist_t* list = nullptr;
    check(exr_get_channels(context, 0, &list));
    if (list == nullptr) throw Error("the header has no channels");
    channels = chooseChannels(*list);
    // The bytes left for the chunks themselves (the header counted with them).
    const std::uint64_t dataBytes = in.size - static_cast<std::uint64_t>(chunks) * 8;
    for (const Window& w : {g.display, g.data})
        if (const std::string why = pictureTooLarge(w.width(), w.height(), dataBytes); !why.empty())
            throw Error(why + "; the file is incomplete or claims more than it holds");
    // What the chunks can hold at their compression's best: the full-sampled
    // channels alone must fit (a wide data window around a small display
    // window would otherwise be decoded whole from a few bytes).
    std::uint64_t pixelBytes = 0;
    for (int i = 0; i < list->num_channels; ++i)
        if (list->entries[i].x_sampling == 1 && list->entries[i].y_sampling == 1)
            pixelBytes += list->entries[i].pixel_type == EXR_PIXEL_HALF ? 2 : 4;
    const std::uint64_t needed = pixelBytes * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (const std::uint64_t ratio = mostBytesPerByte(compression); ratio > 0 && needed / ratio > dataBytes)
        throw Error("Unexpected end of file: the file is incomplete, its " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels take " + std::to_string(needed) + " bytes, more than its " +
                    std::to_string(dataBytes) + " bytes of chunks can hold");
    return g;
}

// Decodes one chunk at a time and copies what of it lies in the picture into
// a band of the picture's rows (its whole width, 3 floats a pixel).
class ChunkReader {
public:
    ChunkReader(exr_const_context_t context, CoreInput& in, const Geometry& g, const Channels& channels)
        : context_(context), in_(in), g_(g), channels_(channels) {
        decoder_.context = context;
    }

    // Decodes the chunk and copies what lies inside the picture into band,
    // whose first row is the picture's row bandTop (display coordinates).
    void decode(const exr_chunk_info_t& chunk, int chunkX, int chunkY, std::vector<float>& band, int bandTop) {
        if (chunk.width < 1 || chunk.height < 1) throw Error("the file is incomplete: a chunk holds no pixels");
        if (chunk.data_offset > in_.size || chunk.packed_size > in_.size - chunk.data_offset)
            throw Error("Unexpected end of file: the file is incomplete (a chunk of " +
                        std::to_string(chunk.packed_size) + " bytes at " + std::to_string(chunk.data_offset) +
                        " lies past its end, " + std::to_string(in_.size) + ")");
        pixels_.assign(static_cast<std::size_t>(chunk.width) * chunk.height * 3, 0.0f);
        check(decoder_.started ? exr_decoding_update(context_, 0, &chunk, &decoder_.pipeline)
                               : exr_decoding_initialize(context_, 0, &chunk, &decoder_.pipeline));
        decoder_.started = true;
        // Every channel gets somewhere to go: the library (3.1) can crash on a
        // chunk whose channels are left without one. Those we do not use
        // share one scratch plane.
        std::size_t scratchValues = 0;
        for (int c = 0; c < decoder_.pipeline.channel_count; ++c) {
            const exr_coding_channel_info_t& channel = decoder_.pipeline.channels[c];
            scratchValues = std::max(scratchValues, static_cast<std::size_t>(std::max(channel.width, 0)) *
                                                        static_cast<std::size_t>(std::max(channel.height, 0)));
        }
        scratch_.resize(std::max<std::size_t>(scratchValues, 1));
        for (int c = 0; c < decoder_.pipeline.channel_count; ++c) {
            exr_coding_channel_info_t& channel = decoder_.pipeline.channels[c];
            channel.decode_to_ptr = reinterpret_cast<std::uint8_t*>(scratch_.data());
            channel.user_pixel_stride = sizeof(float);
            channel.user_line_stride = static_cast<std::int32_t>(sizeof(float) * std::max(channel.width, 0));
            for (int k = 0; k < channels_.count; ++k)
                if (std::string(channel.channel_name) == channels_.names[k]) {
                    channel.decode_to_ptr = reinterpret_cast<std::uint8_t*>(pixels_.data() + k);
                    channel.user_pixel_stride = 3 * sizeof(float);
                    channel.user_line_stride = static_cast<std::int32_t>(3 * sizeof(float) * chunk.width);
                }
            channel.user_data_type = EXR_PIXEL_FLOAT;
            channel.user_bytes_per_element = sizeof(float);
        }
        check(exr_decoding_choose_default_routines(context_, 0, &decoder_.pipeline));
        check(exr_decoding_run(context_, 0, &decoder_.pipeline));
        const int pictureWidth = g_.display.width();
        for (int row = 0; row < chunk.height; ++row) {
            const int y = chunkY + row - g_.display.y0;
            if (y < bandTop || y >= bandTop + static_cast<int>(band.size() / 3 / pictureWidth)) continue;
            for (int col = 0; col < chunk.width; ++col) {
                const int x = chunkX + col - g_.display.x0;
                if (x < 0 || x >= pictureWidth) continue;
                const float* from = &pixels_[(static_cast<std::size_t>(row) * chunk.width + col) * 3];
                float* to = &band[(static_cast<std::size_t>(y - bandTop) * pictureWidth + x) * 3];
                to[0] = from[0];
                to[1] = channels_.count == 1 ? from[0] : from[1];
                to[2] = channels_.count == 1 ? from[0] : from[2];
            }
        }
    }

    // A failure of the library; where stands for what was being done.
    void check(exr_result_t result, const char* where = "decode") const {
        if (result == EXR_ERR_SUCCESS) return;
        const std::string why = in_.error.empty() ? exr_get_default_error_message(result) : in_.error;
        if (std::string(where) == "locate")
            throw Error("Unexpected end of file: the file is incomplete or its table of chunks is damaged (" + why +
                        ")");
        if (result == EXR_ERR_CORRUPT_CHUNK || result == EXR_ERR_READ_IO)
            throw Error("the file is incomplete: a chunk is damaged or decodes to fewer pixels than it holds (" + why +
                        ")");
        throw Error(why);
    }

private:
    exr_const_context_t context_;
    CoreInput& in_;
    const Geometry& g_;
    const Channels& channels_;
    Decoder decoder_;
    std::vector<float> pixels_, scratch_;
};

// The library's view of the file, its header read; throws Error.
void openCore(Context& context, CoreInput& in, const std::string& name) {
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = &in;
    init.read_fn = coreRead;
    init.size_fn = coreSize;
    init.error_handler_fn = coreError;
    init.flags = EXR_CONTEXT_FLAG_SILENT_HEADER_PARSE;
    if (const exr_result_t result = exr_start_read(&context.handle, name.c_str(), &init); result != EXR_ERR_SUCCESS)
        throw Error(in.error.empty() ? exr_get_default_error_message(result) : in.error);
}

// The picture is the display window; what the data window does not cover
// is 0. Only the chunks that reach into the display window are read.
picture::FloatImage readPixels(const Context& context, CoreInput& in, const Geometry& g, const Channels& channels) {
    ChunkReader reader(context.handle, in, g, channels);

    picture::FloatImage image;
    const int width = g.display.width(), height = g.display.height();
    image.width = width, image.height = height;
    const std::size_t rowValues = static_cast<std::size_t>(width) * 3;
    const std::size_t total = rowValues * static_cast<std::size_t>(height);
    // Rows of the data window that lie in the display window.
    const int first = std::max(g.data.y0, g.display.y0), last = std::min(g.data.y1, g.display.y1);
    const int left = std::max(g.data.x0, g.display.x0), right = std::min(g.data.x1, g.display.x1);
    std::vector<float> band;
    const auto appendZeroRows = [&](int rows) {
        band.assign(rowValues * std::min(rows, kBandRows), 0.0f);
        for (int done = 0; done < rows; done += kBandRows)
            detail::appendPixels(image, band.data(), rowValues * std::min(kBandRows, rows - done), total);
    };
    if (first > last || left > right) {
        appendZeroRows(height);
        return image;
    }
    appendZeroRows(first - g.display.y0);
    int y = first;
    while (y <= last) {
        // One band: the chunks (a scanline chunk or a row of tiles) holding row y.
        int chunkTop = 0, chunkRows = 0;
        if (g.tileWidth == 0) {
            exr_chunk_info_t chunk;
            reader.check(exr_read_scanline_chunk_info(context.handle, 0, y, &chunk), "locate");
            chunkTop = chunk.start_y, chunkRows = chunk.height;
            if (chunkRows < 1 || chunkTop > y) throw Error("the file is incomplete: a chunk holds no pixels");
            const int bandTop = y - g.display.y0;
            const int bandRows = std::min(chunkTop + chunkRows - 1, last) - y + 1;
            band.assign(rowValues * bandRows, 0.0f);
            reader.decode(chunk, g.data.x0, chunkTop, band, bandTop);
            detail::appendPixels(image, band.data(), band.size(), total);
            y += bandRows;
            continue;
        }
        const int tileY = (y - g.data.y0) / g.tileHeight;
        chunkTop = g.data.y0 + tileY * g.tileHeight;
        const int bandTop = y - g.display.y0;
        const int bandRows = std::min(chunkTop + g.tileHeight - 1, last) - y + 1;
        band.assign(rowValues * bandRows, 0.0f);
        for (int tileX = (left - g.data.x0) / g.tileWidth; g.data.x0 + tileX * g.tileWidth <= right; ++tileX) {
            exr_chunk_info_t chunk;
            reader.check(exr_read_tile_chunk_info(context.handle, 0, tileX, tileY, 0, 0, &chunk), "locate");
            reader.decode(chunk, g.data.x0 + tileX * g.tileWidth, chunkTop, band, bandTop);
        }
        detail::appendPixels(image, band.data(), band.size(), total);
        y += bandRows;
    }
    appendZeroRows(g.display.y1 - last);
    return image;
}

} // namespace

picture::FloatImage readExr(std::FILE* file, const std::string& name, const SizeCheck& accept) {
    const off_t start = ftello(file);
    if (start < 0 || fseeko(file, 0, SEEK_END) != 0) throw Error("the file's size cannot be told");
    const off_t end = ftello(file);
    if (end < start) throw Error("the file's size cannot be told");
    CoreInput in{file, static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end - start), {}};
    Context context;
    openCore(context, in, name);
    Channels channels{};
    const Geometry g = checkHeader(context.handle, in, channels);
    // The caller's own test of the size (its forms), before any pixel is decoded.
    if (accept) accept(g.display.width(), g.display.height());
    return readPixels(context, in, g, channels);
}

picture::FloatImage readExr(std::FILE* file, const std::string& name) { return readExr(file, name, {}); }

picture::FloatImage readExr(const std::string& path) { return readExr(detail::openPicture(path).get(), path); }

void writeExr(const std::string& path, const picture::FloatImage& image) {
    try {
        const Imath::Box2i window(Imath::V2i(0, 0), Imath::V2i(image.width - 1, image.height - 1));
        Imf::Header header(window, window);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::FrameBuffer buffer;
        const char* names[3] = {"R", "G", "B"};
        const std::size_t pixel = 3 * sizeof(float), row = pixel * static_cast<std::size_t>(image.width);
        for (int c = 0; c < 3; ++c) {
            header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
            buffer.insert(names[c], Imf::Slice::Make(Imf::FLOAT, image.rgb.data() + c, window, pixel, row));
        }
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(buffer);
        file.writePixels(image.height);
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
}

} // namespace hdr
