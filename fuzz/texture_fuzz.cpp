// TGLBMP::LoadFromImageFile on a file named *FUZZ_EXTENSION, as the skybox
// loads its faces. A false result and a TextureError (overflow, short
// header, undecodable data) are normal ends: the viewer reports both. Any
// other way out is a finding.
#include "gl_bmp.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input_file.h"

namespace {

std::string inputPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    inputPath = makeInputPath("face" FUZZ_EXTENSION);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeInput(inputPath, data, size);
    TGLBMP image;
    try {
        if (image.LoadFromImageFile(inputPath)) {
            // Every pixel the buffer claims must be there to read.
            const size_t bytes = static_cast<size_t>(image.Width) * image.Height * 4;
            volatile uint8_t sum = 0;
            for (size_t i = 0; i < bytes; ++i) sum = sum + image.Pixels[i];
        } else if (image.Pixels) {
            std::abort(); // a false result leaves no pixels
        }
    } catch (const TextureError&) {
    }
    return 0;
}
