// TGLBMP::LoadFromImageFile on a file named *FUZZ_EXTENSION, as the skybox
// loads its faces. A false result and a TextureError (overflow, short
// header, undecodable data) are normal ends: the viewer reports both. Any
// other way out is a finding.
#include "gl_bmp.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

std::string inputPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // tmpfs where there is one: the file is rewritten for every input.
    char dir[] = "/dev/shm/texture_fuzz.XXXXXX";
    char fallback[] = "/tmp/texture_fuzz.XXXXXX";
    const char* made = mkdtemp(dir);
    if (made == nullptr) made = mkdtemp(fallback);
    if (made == nullptr) std::abort();
    inputPath = std::string(made) + "/face" FUZZ_EXTENSION;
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
    TGLBMP image;
    try {
        if (image.LoadFromImageFile(inputPath)) {
            // Every pixel the buffer claims must be there to read.
            const size_t bytes = static_cast<size_t>(image.Width) * image.Height * 4;
            volatile uint8_t sum = 0;
            for (size_t i = 0; i < bytes; ++i) sum = sum + image.Pixels[i];
        } else if (image.Pixels) {
            std::abort();  // a false result leaves no pixels
        }
    } catch (const TextureError&) {
    }
    return 0;
}
