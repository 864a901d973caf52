// texdump FILE: loads FILE as the skybox viewer does and writes the pixel
// buffer it would upload to standard output as a PAM image, row 0 first.
// Exit status 0 when loaded, 1 when refused (with the reason on a second
// line), 2 when the load raised an error or the arguments are wrong (with
// the usage), 3 when the output cannot be written.
#include <cstdio>
#include <string>

#include "pictures/texture_picture.h"
#include "program_info.h"

namespace {

constexpr int Loaded = 0, Refused = 1, Failed = 2, NotWritten = 3;

const ProgramInfo Info{"texdump",
                       "usage: texdump FILE\n"
                       "  loads FILE (.bmp, .tga, .jpg or .png) as the skybox viewer does and writes\n"
                       "  its pixels to standard output as a PAM image, row 0 first\n"
                       "exit status: 0 loaded, 1 refused, 2 load error or wrong arguments, 3 output not written\n"};

bool WritePam(const TexturePicture& image) {
    std::printf("P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", image.Width,
                image.Height);
    const size_t bytes = size_t(image.Width) * size_t(image.Height) * 4;
    return std::fwrite(image.Pixels.get(), 1, bytes, stdout) == bytes && std::fflush(stdout) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const Arguments args = parseArguments(Info, argc, argv);
    if (args.operands.size() != 1) exitWithUsage(Info);
    const std::string name = args.operands[0];
    TexturePicture image;
    try {
        if (!image.LoadFromImageFile(name)) {
            std::fprintf(stderr, "texdump: %s: not loaded\ntexdump: %s: %s\n", name.c_str(), name.c_str(),
                         image.Refusal.c_str());
            return Refused;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "texdump: %s: %s\n", name.c_str(), error.what());
        return Failed;
    }
    if (!WritePam(image)) {
        std::fprintf(stderr, "texdump: %s: cannot write the pixels\n", name.c_str());
        return NotWritten;
    }
    return Loaded;
}
