// decodeJpegImage and scaleJpegImage as the GLUT programs call them, in this
// process so that the coverage of every input counts. The programs end on a
// fatal error (libjpeg's message, exit status 1); here the same calls run
// with an error manager that destroys the decompressor and jumps back, so
// the next input goes on. Everything else is the production sequence.
#include "jpeg_image.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::jmp_buf backHere;
int inputFd = -1;

[[noreturn]] void jumpBack(j_common_ptr cInfo) {
    jpeg_destroy(cInfo);
    std::longjmp(backHere, 1);
}

void replaceErrorExit(jpeg_error_mgr& err) {
    err.error_exit = jumpBack;
    err.output_message = [](j_common_ptr) {}; // warnings: nothing to print
}

void refuse(j_common_ptr cInfo, const char*) { jumpBack(cInfo); }

const JpegFatal kJumpBack{replaceErrorExit, refuse};

unsigned char texture[256 * 256 * 3];

// One program's way per input, chosen by the input's length so that a
// finding reproduces: woodbox (and winquad) decode bottom-up into a buffer of
// their own, woodbox then brings the picture to 256 x 256; photoplane
// decodes top-down into its fixed 256 x 256 array and scales there. No
// object with a destructor lives here: the decoding may leave by a jump.
void decode(std::FILE* file, bool own, tImageJPG& image) {
    if (setjmp(backHere)) return;
    if (own)
        decodeJpegImage(file, image, RowOrder::BottomUp, nullptr, 0, kJumpBack);
    else
        decodeJpegImage(file, image, RowOrder::TopDown, texture, sizeof texture, kJumpBack);
    scaleJpegImage(image, texture, 256, 256);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A regular file, as the programs read: the decoding seeks in it.
    inputFd = memfd_create("jpeg_image_input", 0);
    if (inputFd < 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The duplicate shares the offset, which the last input's reading moved.
    if (ftruncate(inputFd, 0) != 0 || pwrite(inputFd, data, size, 0) != static_cast<ssize_t>(size) ||
        lseek(inputFd, 0, SEEK_SET) != 0)
        std::abort();
    std::FILE* file = fdopen(dup(inputFd), "rb");
    if (file == nullptr) std::abort();
    tImageJPG image{};
    decode(file, size % 2 == 0, image);
    if (image.data != texture) delete[] image.data;
    std::fclose(file);
    return 0;
}
