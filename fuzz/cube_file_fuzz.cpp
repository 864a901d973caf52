// cubemap::readCubeBytes on each input, KTX2 and DDS alike. Like the EXR
// target, it takes faces of up to 2^20 pixels altogether: a zstd level of a
// few kilobytes may rightly unpack to 6 x 4096 x 4096 texels, more than the
// fuzzer's memory.
#include <cstdint>
#include <vector>

#include "cubemap/cube_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    try {
        cubemap::readCubeBytes(bytes, "input", [](int width, int height, int faces) {
            if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(faces) >
                (uint64_t{1} << 20))
                throw picture::Error("more pixels than the target takes");
        });
    } catch (const picture::Error&) {
    }
    return 0;
}
