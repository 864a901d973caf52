// Radiance RGBE pictures: a text header, a resolution line, then rows of
// four bytes a pixel (R, G, B mantissas and a shared exponent), each row
// flat or run-length encoded channel by channel.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture_limits.h"
#include "pictures/hdr.h"
#include "pictures/reading.h"
#include "regular_file.h"

namespace hdr {
namespace {

// Counted from the first byte of the file over all the header lines together, so text without a
// newline cannot grow the line string beyond this.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// Run-length rows exist only for these widths; the row header stores the width.
constexpr int kMinRunLengthWidth = 8;
// The row header keeps the width in two bytes with the top bit of the first clear, which leaves 15
// bits, at most 32767.
constexpr int kMaxRunLengthWidth = 0x7FFF;
// A count byte of 129 to 255 is a run of 1 to 127 equal bytes; 1 to 128 is that many literal
// bytes.
constexpr int kLongestRun = 127;
constexpr int kLongestLiteral = 128;

bool runLengthWidth(long long width) { return width >= kMinRunLengthWidth && width <= kMaxRunLengthWidth; }

// Buffered reads that count what was taken, so the bytes still to come are known.
class Input {
public:
    explicit Input(std::FILE* file) : file_(file) {}

    // Gives 0 to 255, or -1 at the end of the file. The count covers bytes handed out, not bytes
    // buffered, so it marks the exact place where the header stopped.
    int byte() {
        if (pos_ == end_ && !refill()) return -1;
        ++consumed_;
        return buffer_[pos_++];
    }
    std::uint64_t consumed() const { return consumed_; }

private:
    // At the end of the file both positions become 0, so a later byte() comes back here and gets
    // -1 again. A read error throws and is not taken for the end.
    bool refill() {
        std::size_t got = 0;
        if (!readUpTo(file_, buffer_.data(), buffer_.size(), &got)) throw Error("the file cannot be read");
        pos_ = 0, end_ = got;
        return got > 0;
    }

    // Borrowed: the class reads from it and does not close it.
    std::FILE* file_;
    std::array<std::uint8_t, 64 * 1024> buffer_{};
    std::size_t pos_ = 0, end_ = 0;
    std::uint64_t consumed_ = 0;
};

// One header line without its newline; false at the end of the file. A
// line the file ends inside is a header cut short.
bool readLine(Input& in, std::string& line) {
    line.clear();
    for (;;) {
        const int c = in.byte();
        if (c < 0) {
            if (!line.empty()) throw Error("the header is cut short (the file ends inside a line of it)");
            return false;
        }
        if (c == '\n') return true;
        // Tested before the byte is stored; a newline has already returned above.
        if (in.consumed() > kMaxHeaderBytes) throw Error("the header is longer than 64 KB");
        line.push_back(static_cast<char>(c));
    }
}

// Drops only trailing blanks and the \r of a CRLF line; leading spaces stay. The result points
// into the caller's text, so it lasts only as long as that text is unchanged.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

struct Axis {
    char sign, name;
    // At most nine digits, so the product of two sizes stays under 10^18 and fits in 64 bits.
    long long size;
};

// "-Y 480 +X 640": two axes, a sign, a letter and a count each.
bool parseResolution(std::string_view line, Axis (&axes)[2]) {
    std::size_t at = 0;
    for (Axis& axis : axes) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at + 2 > line.size()) return false;
        axis.sign = line[at], axis.name = line[at + 1];
        if ((axis.sign != '-' && axis.sign != '+') || (axis.name != 'X' && axis.name != 'Y')) return false;
        at += 2;
        // The letter and its count need a space between them: "-Y480" is refused.
        if (at >= line.size() || line[at] != ' ') return false;
        while (at < line.size() && line[at] == ' ') ++at;
        axis.size = 0;
        const std::size_t digits = at;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
            // A tenth digit is refused before it is added, leading zeros included.
            if (at - digits >= 9) return false;
            axis.size = axis.size * 10 + (line[at++] - '0');
        }
        if (at == digits) return false;
    }
    // Only blanks may follow the second count, and the two axes must differ: "-Y 4 +Y 4" is
    // refused.
    return trimmed(line.substr(at)).empty() && axes[0].name != axes[1].name;
}

struct Header {
    int width = 0, height = 0;
};

using detail::shownText;

// Takes the first line, the header lines up to a blank one, and the resolution line, and leaves
// the input on the first pixel byte. The size it returns has both sides at least 1 and an area
// within the pixel limit, which the row code and the buffer sizes rely on.
Header readHeader(Input& in) {
    std::string line;
    if (!readLine(in, line) || (trimmed(line) != "#?RADIANCE" && trimmed(line) != "#?RGBE"))
        throw Error("not a Radiance picture (the first line is not #?RADIANCE or #?RGBE)");
    for (;;) {
        if (!readLine(in, line)) throw Error("the file ends inside the header");
        const std::string_view text = trimmed(line);
        if (text.empty()) break;
        // Without this test a missing blank line would let the loop go on and read pixel bytes as
        // header text, ending in a misleading message.
        if (Axis axes[2]; parseResolution(line, axes))
            throw Error("the header has no blank line before the resolution line " + shownText(text));
        // EXPOSURE, PRIMARIES and the like do not change the stored values; they are left aside.
        if (text.starts_with("FORMAT=") && text != "FORMAT=32-bit_rle_rgbe")
            throw Error("pixel format " + shownText(text.substr(7), false) +
                        " is not supported (only 32-bit_rle_rgbe)");
    }
    if (!readLine(in, line)) throw Error("the file ends before the resolution line");
    Axis axes[2];
    if (!parseResolution(line, axes)) throw Error("bad resolution line " + shownText(trimmed(line)));
    // Past this test the first axis is the height and the second the width, as the lines below
    // assume.
    if (axes[0].sign != '-' || axes[0].name != 'Y' || axes[1].sign != '+' || axes[1].name != 'X')
        throw Error(std::string("orientation ") + axes[0].sign + axes[0].name + " " + axes[1].sign + axes[1].name +
                    " is not supported (only -Y +X: top row first, left to right)");
    const long long height = axes[0].size, width = axes[1].size;
    if (width < 1 || height < 1) throw Error("the picture has no pixels");
    if (static_cast<unsigned long long>(width) * height > kPicturePixelsAtMost)
        throw Error(std::to_string(width) + " x " + std::to_string(height) + " pixels are more than 2^26");
    // Each side is at least 1, so neither can exceed the area limit just checked, and the casts
    // lose nothing.
    return {static_cast<int>(width), static_cast<int>(height)};
}

// The fewest bytes that can hold one row: run-length rows of longest runs,
// or four bytes a pixel.
std::uint64_t smallestRow(int width) {
    if (!runLengthWidth(width)) return std::uint64_t{4} * width;
    // Rounded up: 8192 pixels need 65 runs a channel (64 of 127 and one of 64). At two bytes a run
    // and four for the row header that is 4 + 4 * 2 * 65 = 524 bytes, against 32768 flat.
    const std::uint64_t runs = (width + kLongestRun - 1) / kLongestRun;
    return std::min<std::uint64_t>(4 + 4 * 2 * runs, std::uint64_t{4} * width);
}

class RowReader {
public:
    // Holds the input by reference, so the Input must outlive the reader. One row buffer serves
    // every row, and the pointer read() returns shows new pixels after the next call.
    RowReader(Input& in, int width) : in_(in), width_(width), row_(static_cast<std::size_t>(width) * 4) {}

    // The row's pixels as R, G, B, E bytes.
    const std::uint8_t* read(int y) {
        // Used only in messages; rows are taken in file order whatever y says.
        y_ = y;
        std::uint8_t first[4];
        // These four bytes are either a run-length row header or the first pixel of a flat row,
        // and only their values tell which.
        for (std::uint8_t& b : first) b = next();
        // encodePixel cannot produce such a pixel: unless it is all zeros its largest mantissa is
        // at least 128, so 2, 2 with a third byte below 128 never starts a flat row that writeRgbe
        // wrote.
        if (runLengthWidth(width_) && first[0] == 2 && first[1] == 2 && (first[2] & 0x80) == 0) {
            const int stored = first[2] << 8 | first[3];
            if (stored != width_)
                fail("its run-length header gives width " + std::to_string(stored) + ", not " + std::to_string(width_));
            for (int channel = 0; channel < 4; ++channel) readChannel(channel);
        } else {
            // The bytes already taken are the first pixel, so the loop goes on from index 4.
            std::copy(first, first + 4, row_.begin());
            for (std::size_t i = 4; i < row_.size(); ++i) row_[i] = next();
            for (std::size_t i = 0; i < row_.size(); i += 4)
                if (row_[i] == 1 && row_[i + 1] == 1 && row_[i + 2] == 1)
                    fail("it holds old-style run-length pixels, which are not supported");
        }
        return row_.data();
    }

private:
    [[noreturn]] void fail(const std::string& why) const { throw Error("row " + std::to_string(y_) + ": " + why); }

    std::uint8_t next() {
        const int c = in_.byte();
        if (c < 0) fail("the file ends inside it");
        return static_cast<std::uint8_t>(c);
    }

    // Fills one channel across the whole row. The channels come one after another in the file but
    // are stored interleaved, so the byte for pixel x goes to x * 4 + channel.
    void readChannel(int channel) {
        for (int x = 0; x < width_;) {
            const int code = next();
            const bool run = code > 128;
            // Code 130 is a run of 2; code 128 is still a literal, of 128 bytes.
            const int count = run ? code - 128 : code;
            if (count == 0) fail("a run of length 0");
            // Checked before anything is stored, which keeps every index below inside the row.
            if (count > width_ - x) fail("a run of " + std::to_string(count) + " goes past the end of the row");
            if (run) {
                const std::uint8_t value = next();
                for (int i = 0; i < count; ++i) row_[static_cast<std::size_t>(x + i) * 4 + channel] = value;
            } else {
                for (int i = 0; i < count; ++i) row_[static_cast<std::size_t>(x + i) * 4 + channel] = next();
            }
            x += count;
        }
    }

    Input& in_;
    int width_;
    int y_ = 0;
    std::vector<std::uint8_t> row_;
};

// Counts the bytes from the current position to the end, then goes back there. It has to run
// before Input reads, because Input buffers ahead and moves the file position.
std::uint64_t fileSize(std::FILE* file) {
    const off_t start = ftello(file);
    if (start < 0 || fseeko(file, 0, SEEK_END) != 0) throw Error("the file's size cannot be told");
    const off_t end = ftello(file);
    if (end < 0 || fseeko(file, start, SEEK_SET) != 0) throw Error("the file's size cannot be told");
    return static_cast<std::uint64_t>(end - start);
}

// The RGBE bytes of one pixel: the largest channel keeps 8 significant bits.
std::array<std::uint8_t, 4> encodePixel(const float* rgb) {
    // Written as a negated test so that NaN, which fails every comparison, is refused too.
    for (int c = 0; c < 3; ++c)
        if (!(rgb[c] >= 0) || std::isinf(rgb[c])) throw Error("RGBE holds only finite values of 0 or more");
    const double largest = std::max({rgb[0], rgb[1], rgb[2]});
    // 2^-128 is the smallest value whose exponent byte is 1. Anything lower becomes black, since
    // byte 0 is kept for that.
    if (largest < std::ldexp(1.0, -128)) return {0, 0, 0, 0};
    int exponent = 0;
    // Gives largest = m * 2^exponent with m from 0.5 up to 1, so scaling by 2^(8 - exponent) puts
    // it between 128 and 256.
    std::frexp(largest, &exponent);
    // Rounded to the nearest mantissa, not truncated: truncating darkens
    // every value by half a step on average, several 8-bit levels for a dark
    // channel beside a bright one. The largest may round up to 256, the
    // next exponent's 128.
    if (std::nearbyint(largest * std::ldexp(1.0, 8 - exponent)) >= 256) ++exponent;
    if (exponent + 128 > 255) throw Error("a value is beyond RGBE's range");
    // Worked out after the exponent may have gone up. For 1.0 the exponent is 1 and the scale 128,
    // which gives mantissa 128 and exponent byte 129; the reader turns them back into 128 * 2^(129
    // - 136) = 1.
    const double scale = std::ldexp(1.0, 8 - exponent);
    std::array<std::uint8_t, 4> out{};
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::min(255.0, std::nearbyint(rgb[c] * scale)));
    out[3] = static_cast<std::uint8_t>(exponent + 128);
    return out;
}

// One channel of a row: runs of four or more equal bytes, literals between.
void encodeChannel(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& out) {
    const std::size_t n = bytes.size();
    // Bytes before this index are already written; those from here to the scan position wait to go
    // out as literals.
    std::size_t literalStart = 0;
    const auto flushLiterals = [&](std::size_t end) {
        while (literalStart < end) {
            // 300 waiting bytes go out as pieces of 128, 128 and 44.
            const std::size_t count = std::min<std::size_t>(kLongestLiteral, end - literalStart);
            out.push_back(static_cast<std::uint8_t>(count));
            out.insert(out.end(), bytes.begin() + literalStart, bytes.begin() + literalStart + count);
            literalStart += count;
        }
    };
    for (std::size_t at = 0; at < n;) {
        std::size_t run = 1;
        while (at + run < n && run < kLongestRun && bytes[at + run] == bytes[at]) ++run;
        // A shorter run stays among the waiting literals, so it does not break them up. Runs stop
        // at 127: 150 equal bytes become 127 and 23.
        if (run >= 4) {
            flushLiterals(at);
            out.push_back(static_cast<std::uint8_t>(128 + run));
            out.push_back(bytes[at]);
            literalStart = at + run;
        }
        at += run;
    }
    flushLiterals(n);
}

} // namespace

// Reads from the file's current position and leaves closing to the caller. The size is checked
// against the bytes present, then by accept, before any pixel buffer is made.
picture::FloatImage readRgbe(std::FILE* file, const SizeCheck& accept) {
    const std::uint64_t size = fileSize(file);
    Input in(file);
    const Header header = readHeader(in);
    // The min keeps the unsigned difference from wrapping should more bytes have been read than
    // were measured.
    const std::uint64_t left = size - std::min(size, in.consumed());
    // A lower bound only: a file that passes may still end inside a row, which RowReader reports.
    const std::uint64_t needed = smallestRow(header.width) * header.height;
    if (left < needed)
        throw Error("the file is too short for " + std::to_string(header.width) + " x " +
                    std::to_string(header.height) + " pixels (" + std::to_string(left) + " bytes of pixels, at least " +
                    std::to_string(needed) + " needed)");
    if (accept) accept(header.width, header.height);
    picture::FloatImage image;
    image.width = header.width, image.height = header.height;
    const std::size_t total = static_cast<std::size_t>(header.width) * header.height * 3;
    RowReader rows(in, header.width);
    std::vector<float> values(static_cast<std::size_t>(header.width) * 3);
    for (int y = 0; y < header.height; ++y) {
        const std::uint8_t* row = rows.read(y);
        for (std::size_t x = 0; x < static_cast<std::size_t>(header.width); ++x, row += 4) {
            // The 136 below is the exponent bias of 128 plus the 8 bits of the mantissa. Byte 0
            // means black whatever the mantissas hold.
            const int exponent = row[3];
            for (int c = 0; c < 3; ++c)
                values[x * 3 + c] = exponent == 0 ? 0.0f : std::ldexp(float(row[c]), exponent - 136);
        }
        detail::appendPixels(image, values.data(), values.size(), total);
    }
    return image;
}

picture::FloatImage readRgbe(const std::string& path) { return readRgbe(detail::openPicture(path).get()); }

// The whole file is built in memory before the path is opened, so a pixel that encodePixel refuses
// leaves an existing file untouched.
void writeRgbe(const std::string& path, const picture::FloatImage& image, RgbeLayout layout) {
    std::vector<std::uint8_t> out;
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(image.height) + " +X " +
                               std::to_string(image.width) + "\n";
    out.insert(out.end(), header.begin(), header.end());
    // Widths outside 8 to 32767 are written flat even when runs are asked for.
    const bool runLength = layout == RgbeLayout::RunLength && runLengthWidth(image.width);
    std::vector<std::uint8_t> channels[4];
    for (auto& channel : channels) channel.resize(image.width);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const auto pixel = encodePixel(image.at(x, y));
            if (!runLength) out.insert(out.end(), pixel.begin(), pixel.end());
            for (int c = 0; c < 4; ++c) channels[c][x] = pixel[c];
        }
        if (!runLength) continue;
        // A width of 300 is stored as 1 and 44.
        out.insert(out.end(),
                   {2, 2, static_cast<std::uint8_t>(image.width >> 8), static_cast<std::uint8_t>(image.width & 0xFF)});
        for (const auto& channel : channels) encodeChannel(channel, out);
    }
    detail::File file(std::fopen(path.c_str(), "wb"));
    // fclose writes out what is still buffered and can fail, so its result counts too. release()
    // gives up ownership first, so the file is not closed twice.
    if (!file || std::fwrite(out.data(), 1, out.size(), file.get()) != out.size() || std::fclose(file.release()) != 0)
        throw Error("cannot write " + path);
}

} // namespace hdr
