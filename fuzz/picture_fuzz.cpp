// picture::readPicture, the tools' reader (rawconvert, skyboxgen, quadsample
// and texsamples read through it), on a file of the fuzzer's bytes. An
// Error is a normal end: the tools report it with a non-zero status. Any
// other way out, std::bad_alloc included, is a finding.
#include "picture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

std::string inputPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/dev/shm/picture_fuzz.XXXXXX";
    char fallback[] = "/tmp/picture_fuzz.XXXXXX";
    const char* made = mkdtemp(dir);
    if (made == nullptr) made = mkdtemp(fallback);
    if (made == nullptr) std::abort();
    inputPath = std::string(made) + "/picture";
    static const std::string removeDir = made;
    std::atexit([] {
        unlink(inputPath.c_str());
        rmdir(removeDir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(inputPath.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    try {
        const picture::Picture pic = picture::readPicture(inputPath);
        if (pic.rgb.size() != size_t(pic.width) * pic.height * 3) std::abort();
        volatile uint8_t sum = 0;
        for (uint8_t v : pic.rgb) sum = sum + v;
    } catch (const picture::Error&) {
    }
    return 0;
}
