#include "pictures/jpeg_bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "jpeg_reading.h"
#include "pictures/picture_memory.h"
#include "pictures/read_only_file.h"

namespace picture {
namespace {

// Larger files are left to the plain reader, which reads them a chunk at a
// time: the picture limits allow no picture whose data comes near this.
constexpr std::uint64_t LargestFile = std::uint64_t(1) << 28;
// The header is read from the file's first bytes, before the whole file is:
// a header longer than this (a large embedded profile, say) goes to the
// plain reader.
constexpr std::size_t HeaderBytes = std::size_t(1) << 16;
// A file larger than its pixels, 4 bytes each, and this much besides is
// left to the plain reader too, so that what is not a picture costs no more
// memory than the plain reader's chunks.
constexpr std::uint64_t SlackBytes = std::uint64_t(1) << 20;

struct Decoder {
    jpeg_decompress_struct info{};
    JpegGuard err{};
    bool created = false;
    Decoder() { useJpegGuard(info.err, err); }
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&info);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

// setjmp lives in these small functions so that no C++ object with a
// destructor is ever jumped over.
bool readHeader(Decoder& d, const std::uint8_t* data, std::size_t size) {
    if (setjmp(d.err.jump)) return false;
    d.created = true;
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.info, TRUE);
    return true;
}

// Rows first to end - 1 into rows (indexed by output row); the band that ends
// the picture reads on to the end marker, as the plain reader does, so every
// part of the data has been looked at once the bands are done.
bool decodeBand(Decoder& d, JDIMENSION first, JDIMENSION end, JSAMPROW* rows) {
    if (setjmp(d.err.jump)) return false;
    d.info.out_color_space = JCS_EXT_RGBX; // what B, G, R, X and TexturePicture's swap make
    jpeg_start_decompress(&d.info);
    if (first > 0 && jpeg_skip_scanlines(&d.info, first) != first) return false;
    while (d.info.output_scanline < end) {
        const JDIMENSION at = d.info.output_scanline;
        if (jpeg_read_scanlines(&d.info, rows + at, end - at) == 0) return false;
    }
    if (end == d.info.output_height) {
        checkJpegDataComplete(d.info);
        jpeg_finish_decompress(&d.info);
    }
    return d.err.num_warnings == 0;
}

// Huffman-coded sequential pictures of one scan, the common kind: skipping
// rows of a progressive one would decode all its scans in every thread, and
// arithmetic coding is rare enough to be left alone.
bool bandable(const jpeg_decompress_struct& info) {
    const J_COLOR_SPACE space = info.jpeg_color_space;
    return (space == JCS_YCbCr || space == JCS_RGB || space == JCS_GRAYSCALE) && info.data_precision == 8 &&
           !info.arith_code && !info.progressive_mode && !jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info));
}

// The decoded rows handed out to the threads for their work: a few rows at
// a time from the bands that are done, waiting for the next band while none
// is left but some bands still decode.
class RowShare {
public:
    struct Rows {
        int first = 0, end = 0;
    };
    explicit RowShare(const std::vector<int>& firstRow) : firstRow_(firstRow), next_(firstRow.size() - 1) {
        for (std::size_t b = 0; b + 1 < firstRow.size(); ++b) next_[b] = firstRow[b];
    }
    // A band that failed has no rows to hand out.
    void decoded(int band, bool ok) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!ok) next_[std::size_t(band)] = firstRow_[std::size_t(band) + 1];
        ready_.push_back(band);
        changed_.notify_all();
    }
    // Nothing (end 0) once every band is decoded and all its rows handed out.
    Rows next() {
        constexpr int Chunk = 4;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            for (int band : ready_) {
                int& at = next_[std::size_t(band)];
                const int end = firstRow_[std::size_t(band) + 1];
                if (at < end) {
                    const Rows rows{at, std::min(at + Chunk, end)};
                    at = rows.end;
                    return rows;
                }
            }
            if (ready_.size() == next_.size()) return {};
            changed_.wait(lock);
        }
    }

private:
    const std::vector<int>& firstRow_;
    std::vector<int> next_; // the next row to hand out of each band
    std::vector<int> ready_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

} // namespace

namespace {

// The whole file, when it is a picture this reader takes (bandable, not
// too large for the picture limits, no larger than its pixels and some),
// with its header read into header; nothing otherwise.
std::optional<std::vector<std::uint8_t>> readTakenFile(const std::string& path, Decoder& header) {
    std::vector<std::uint8_t> data;
    {
        ReadOnlyFile file(path);
        const std::uint64_t size = file.Size();
        if (size == 0 || size > LargestFile) return std::nullopt;
        data.resize(std::min<std::size_t>(size, HeaderBytes));
        if (file.Read(data.data(), data.size()) != data.size()) return std::nullopt;
        Decoder probe;
        if (!readHeader(probe, data.data(), data.size()) || !bandable(probe.info) ||
            size > std::uint64_t(probe.info.image_width) * probe.info.image_height * 4 + SlackBytes)
            return std::nullopt;
        const std::size_t head = data.size();
        data.resize(size);
        if (file.Read(data.data() + head, data.size() - head) != data.size() - head) return std::nullopt;
    }
    if (!readHeader(header, data.data(), data.size()) || !bandable(header.info)) return std::nullopt;
    const std::string tooLarge = jpegTooLarge(header.info, [&](std::uint64_t enough) {
        // The header reading left the rest of the data in the source.
        const jpeg_source_mgr& src = *header.info.src;
        const std::uint8_t* at = src.next_input_byte;
        std::size_t left = src.bytes_in_buffer;
        return countJpegEntropyBytes(
            [&](std::uint8_t* into, std::size_t count) {
                const std::size_t n = std::min(count, left);
                std::copy(at, at + n, into);
                at += n, left -= n;
                return n;
            },
            enough);
    });
    if (!tooLarge.empty()) return std::nullopt;
    return data;
}

} // namespace

std::optional<EightBitImage> decodeJpegInBands(const std::string& path, int bands,
                                               const std::function<RowWork(int width, int height)>& rowWorkFor) {
    try {
        Decoder header;
        std::optional<std::vector<std::uint8_t>> taken = readTakenFile(path, header);
        if (!taken) return std::nullopt;
        const std::vector<std::uint8_t>& data = *taken;

        const int width = int(header.info.image_width), height = int(header.info.image_height);
        const int blockRows = header.info.max_v_samp_factor * DCTSIZE;
        const int rowsOfBlocks = (height + blockRows - 1) / blockRows;
        if (bands <= 0) bands = std::min<int>(int(std::thread::hardware_concurrency()), rowsOfBlocks / 4);
        bands = std::min(bands, rowsOfBlocks);
        if (bands < 2) return std::nullopt;

        const RowWork rowWork = rowWorkFor ? rowWorkFor(width, height) : RowWork();
        EightBitImage image;
        image.width = width;
        image.height = height;
        image.pixels = AllocatePictureBytes(std::size_t(width) * height * 4);
        std::vector<JSAMPROW> rows(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) rows[std::size_t(y)] = image.at(0, y);
        // Equal shares of the rows of blocks.
        std::vector<int> firstRow(std::size_t(bands) + 1);
        for (int b = 0; b <= bands; ++b)
            firstRow[std::size_t(b)] = std::min(height, int(std::int64_t(rowsOfBlocks) * b / bands) * blockRows);

        std::atomic<bool> clean{true};
        RowShare share(firstRow);
        auto decode = [&](int band, bool thenWork) {
            bool ok = false;
            try {
                Decoder d;
                ok = readHeader(d, data.data(), data.size()) &&
                     decodeBand(d, JDIMENSION(firstRow[std::size_t(band)]), JDIMENSION(firstRow[std::size_t(band) + 1]),
                                rows.data());
            } catch (...) {
            }
            if (!ok) clean = false;
            share.decoded(band, ok);
            if (!rowWork || !thenWork) return;
            // Then the work on decoded rows, as long as there is any, or
            // may still be.
            try {
                for (RowShare::Rows r; clean && (r = share.next()).end > 0;) rowWork(image, r.first, r.end);
            } catch (...) {
                clean = false;
            }
        };
        std::vector<std::thread> threads;
        for (int b = 1; b < bands; ++b) try {
                threads.emplace_back(decode, b, true);
            } catch (const std::system_error&) {
                decode(b, false); // no thread to spare: this one decodes it, and works after band 0
            }
        decode(0, true);
        for (std::thread& t : threads) t.join();
        if (!clean) return std::nullopt;
        return image;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace picture

namespace picture {

struct JpegRowStream::State {
    std::vector<std::uint8_t> data;
    Decoder header;
};

JpegRowStream::JpegRowStream() = default;
JpegRowStream::~JpegRowStream() = default;

std::unique_ptr<JpegRowStream> JpegRowStream::open(const std::string& path) {
    try {
        std::unique_ptr<JpegRowStream> stream(new JpegRowStream);
        stream->state_ = std::make_unique<State>();
        std::optional<std::vector<std::uint8_t>> data = readTakenFile(path, stream->state_->header);
        if (!data) return nullptr;
        stream->state_->data = std::move(*data);
        stream->width_ = int(stream->state_->header.info.image_width);
        stream->height_ = int(stream->state_->header.info.image_height);
        return stream;
    } catch (...) {
        return nullptr;
    }
}

namespace {

// Every row, top first, into rows; rowsDone after each few. setjmp here, with
// no C++ object of its own, as in decodeBand.
bool decodeStream(Decoder& d, JSAMPROW* rows, const std::function<void(int end)>& rowsDone) {
    if (setjmp(d.err.jump)) return false;
    d.info.out_color_space = JCS_EXT_RGBX;
    jpeg_start_decompress(&d.info);
    const JDIMENSION height = d.info.output_height;
    while (d.info.output_scanline < height) {
        const JDIMENSION at = d.info.output_scanline;
        if (jpeg_read_scanlines(&d.info, rows + at, std::min<JDIMENSION>(height - at, 16)) == 0) return false;
        if (d.err.num_warnings != 0) return false;
        rowsDone(int(d.info.output_scanline));
    }
    checkJpegDataComplete(d.info);
    jpeg_finish_decompress(&d.info);
    return d.err.num_warnings == 0;
}

} // namespace

bool JpegRowStream::decode(std::uint8_t* pixels, const std::function<void(int end)>& rowsDone) {
    try {
        std::vector<JSAMPROW> rows(static_cast<std::size_t>(height_));
        for (int y = 0; y < height_; ++y) rows[std::size_t(y)] = pixels + std::size_t(height_ - 1 - y) * width_ * 4;
        // rowsDone may throw: caught here, past the jump buffer's frame.
        return decodeStream(state_->header, rows.data(), rowsDone);
    } catch (...) {
        return false;
    }
}

} // namespace picture
