/*
 * Judges whether a JPEG holds enough coded data for the size it claims, and provides an error
 * manager that jumps back to the caller. The byte counter walks the markers itself, on bytes from
 * a callback or from libjpeg's buffer followed by the file. For the errors, useJpegGuard installs
 * jumpBack and noteWarning, which share the JpegGuard's message and fileEnded;
 * checkJpegDataComplete later reads fileEnded to find losses that gave no warning.
 */
#include "jpeg_reading.h"

#include <cstring>
#include <string>

#include <jerror.h>

#include "picture_limits.h"

// Runs a state machine whose state outlives each buffer, so a marker or length may be split
// between two reads. FF 00 counts as one byte, and markers and their segments count as none. It
// stops as soon as enough is reached, so a large file need not be read to its end.
uint64_t countJpegEntropyBytes(const ReadJpegBytes& read, uint64_t enough) {
    enum class At { Data, Fill, LengthHigh, LengthLow, Segment } at = At::Data;
    uint64_t counted = 0, skip = 0;
    uint8_t buffer[16384];
    for (std::size_t got; counted < enough && (got = read(buffer, sizeof buffer)) > 0;)
        for (std::size_t i = 0; i < got && counted < enough; ++i) {
            const uint8_t b = buffer[i];
            switch (at) {
                case At::Data:
                    if (b == 0xFF)
                        at = At::Fill;
                    else
                        ++counted;
                    break;
                case At::Fill:
                    if (b == 0xFF) break; // fill bytes before a marker
                    if (b == 0x00)
                        ++counted, at = At::Data; // a stuffed 0xFF
                    else if (b >= 0xD0 && b <= 0xD7)
                        at = At::Data; // restart marker
                    else if (b == 0xD9)
                        return counted; // end of image
                    else
                        at = At::LengthHigh; // a marker segment
                    break;
                case At::LengthHigh: skip = uint64_t(b) << 8, at = At::LengthLow; break;
                case At::LengthLow:
                    skip |= b;
                    if (skip < 2) return counted; // no valid segment: the data ends here
                    // The length includes its own two bytes: 00 04 leaves 2 to skip, and 00 02
                    // leaves none, so data resumes at once.
                    skip -= 2;
                    at = skip == 0 ? At::Data : At::Segment;
                    break;
                case At::Segment:
                    if (--skip == 0) at = At::Data;
                    break;
            }
        }
    return counted;
}

uint64_t countJpegEntropyBytes(std::FILE* file, const jpeg_decompress_struct& info, uint64_t enough) {
    // libjpeg has read ahead into its buffer; what it holds comes first.
    const JOCTET* held = info.src->next_input_byte;
    std::size_t heldLeft = info.src->bytes_in_buffer;
    // Taken before counting so the position can be restored; ftell gives -1 on a stream that
    // cannot seek, and then nothing is restored.
    const long position = std::ftell(file);
    const uint64_t counted = countJpegEntropyBytes(
        [&](uint8_t* into, std::size_t count) {
            if (heldLeft > 0) {
                // Only the local pointer and count advance; info.src stays as it was, so libjpeg
                // goes on decoding from the same byte.
                const std::size_t n = std::min(count, heldLeft);
                std::memcpy(into, held, n);
                held += n, heldLeft -= n;
                return n;
            }
            return std::fread(into, 1, count, file);
        },
        enough);
    // Counting may have run into the end of the file; the flag is cleared so it does not look like
    // the decoder's own.
    std::clearerr(file);
    if (position >= 0) std::fseek(file, position, SEEK_SET);
    return counted;
}

std::string jpegTooLarge(const jpeg_decompress_struct& info,
                         const std::function<uint64_t(uint64_t enough)>& entropyBytes) {
    const uint64_t needed = pictureDataNeeded(info.image_width, info.image_height);
    if (needed == 0) return "";
    // Beyond the pixel limit the amount of data is not looked at, so the file is not read for it.
    const uint64_t data = needed > kPicturePixelsAtMost ? 0 : entropyBytes(needed);
    return pictureTooLarge(info.image_width, info.image_height, data);
}

namespace {

[[noreturn]] void jumpBack(j_common_ptr info) {
    auto* guard = static_cast<JpegGuard*>(info->err);
    // The text is formatted before the jump, while info still holds the error's code and
    // parameters. The decompressor is not destroyed here; that is left to the code at the setjmp.
    guard->format_message(info, guard->message);
    std::longjmp(guard->jump, 1);
}

[[noreturn]] void fileEndedEarly(j_common_ptr info) {
    // Replaces the code of the warning that led here, so the message speaks of the file's early
    // end.
    info->err->msg_code = JWRN_JPEG_EOF;
    jumpBack(info);
}

void noteWarning(j_common_ptr info, int level) {
    // libjpeg passes -1 for warnings and 0 or more for trace messages, which are dropped.
    if (level >= 0) return;
    auto* guard = static_cast<JpegGuard*>(info->err);
    // The source supplies an end marker when the file ends; only data that
    // was still wanted then (the decoder hits that marker) is missing.
    if (guard->msg_code == JWRN_JPEG_EOF)
        guard->fileEnded = true;
    else if (guard->msg_code == JWRN_HIT_MARKER && guard->fileEnded)
        fileEndedEarly(info);
    else if (guard->msg_code == JWRN_BOGUS_PROGRESSION || guard->strict)
        jumpBack(info);
    guard->num_warnings++;
}

} // namespace

// The caller must have called setjmp on guard.jump, in a function that has not returned, before
// libjpeg can report an error. The handlers are set after jpeg_std_error because it fills in its
// own.
void useJpegGuard(jpeg_error_mgr*& err, JpegGuard& guard, bool strict) {
    err = jpeg_std_error(&guard);
    guard.error_exit = jumpBack;
    guard.emit_message = noteWarning;
    guard.message[0] = '\0';
    guard.fileEnded = false;
    guard.strict = strict;
}

void checkJpegDataComplete(jpeg_decompress_struct& info) {
    // Requires info.err to be a JpegGuard set up by useJpegGuard. For progressive pictures, call
    // it before libjpeg's finish or destroy frees coef_bits, where -1 means a coefficient never
    // seen and 0 one that is fully precise.
    if (!static_cast<JpegGuard*>(info.err)->fileEnded) return;
    if (info.progressive_mode) {
        // Every coefficient of every component reached its last bit.
        for (int c = 0; c < info.num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (info.coef_bits[c][k] != 0) fileEndedEarly(reinterpret_cast<j_common_ptr>(&info));
    } else if (jpeg_has_multiple_scans(&info)) {
        // A sequential file with several scans may lack a whole scan without a marker being hit,
        // so an early end is enough to fail it. With a single scan, missing data has already been
        // met in noteWarning.
        fileEndedEarly(reinterpret_cast<j_common_ptr>(&info));
    }
}
