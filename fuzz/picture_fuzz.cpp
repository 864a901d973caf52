// picture::readPicture, the tools' reader (rawconvert, skyboxgen, quadsample
// and texsamples read through it), on a file of the fuzzer's bytes. An
// Error is a normal end: the tools report it with a non-zero status. Any
// other way out, std::bad_alloc included, is a finding.
#include "pictures/picture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input_file.h"

namespace {

std::string inputPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    inputPath = makeInputPath("picture");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeInput(inputPath, data, size);
    try {
        const picture::Picture pic = picture::readPicture(inputPath);
        if (pic.rgb.size() != size_t(pic.width) * pic.height * 3) std::abort();
        volatile uint8_t sum = 0;
        for (uint8_t v : pic.rgb) sum = sum + v;
    } catch (const picture::Error&) {
    }
    return 0;
}
