// Loading one picture file into 4-byte pixels: TGLBMP beside stbi_load
// (forced to 4 channels), the bare library decode for JPEG and PNG, and the
// floors: one memcpy of as many bytes as the loaded pixels fill, and the
// same into a buffer allocated and first touched in the loop, as a reader's.
// `load_bench --first FORMAT SIDE` times one load in a fresh process instead.
//
// Cases are named load/FORMAT/SIDE/WHO; scripts/bench puts them in a table.
#include <cstdio>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <stb_image.h>

#include "bare_decoders.h"
#include "gl_bmp.h"
#include "pictures/picture_memory.h"
#include "sample_pictures.h"

namespace {

using bench::Format;

size_t PixelBytes(int side) { return size_t(side) * side * 4; }

void Ours(benchmark::State& state, const std::string& path, int side) {
    TGLBMP image;
    for (auto _ : state) {
        if (!image.LoadFromImageFile(path)) return state.SkipWithError(image.Refusal.c_str());
        benchmark::DoNotOptimize(image.Pixels.get());
    }
    if (image.Width != side || image.Height != side) state.SkipWithError("wrong size");
}

void Stbi(benchmark::State& state, const std::string& path, int side) {
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
        if (!pixels || width != side || height != side) return state.SkipWithError(stbi_failure_reason());
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

template <bench::RgbaPicture (*Decode)(const std::string&)>
void Bare(benchmark::State& state, const std::string& path, int side) {
    for (auto _ : state) {
        bench::RgbaPicture picture = Decode(path);
        if (picture.width != side || picture.height != side) return state.SkipWithError("wrong size");
        benchmark::DoNotOptimize(picture.pixels.get());
    }
}

// Both buffers are touched before the clock starts: the floor is the copy
// alone.
void Memcpy(benchmark::State& state, const std::string&, int side) {
    const size_t bytes = PixelBytes(side);
    auto from = std::make_unique<uint8_t[]>(bytes), to = std::make_unique<uint8_t[]>(bytes);
    std::memset(from.get(), 0x5A, bytes);
    for (auto _ : state) {
        std::memcpy(to.get(), from.get(), bytes);
        benchmark::ClobberMemory();
    }
}

// The reader's own cost beyond the decode: a fresh picture buffer, its
// pages touched by the write, freed again.
void FreshMemcpy(benchmark::State& state, const std::string&, int side) {
    const size_t bytes = PixelBytes(side);
    auto from = std::make_unique<uint8_t[]>(bytes);
    std::memset(from.get(), 0x5A, bytes);
    for (auto _ : state) {
        auto to = AllocatePictureBytes(bytes);
        std::memcpy(to.get(), from.get(), bytes);
        benchmark::DoNotOptimize(to.get());
        benchmark::ClobberMemory();
    }
}

struct Loader {
    const char* who;
    bool (*applies)(Format);
    void (*measure)(benchmark::State&, const std::string&, int);
};

bool Always(Format) { return true; }
bool IsJpeg(Format f) { return f == Format::Jpeg; }
bool IsPng(Format f) { return f == Format::Png || f == Format::PngPhoto; }

constexpr Loader Loaders[] = {
    {"ours", Always, Ours},
    {"stbi", Always, Stbi},
    {"libjpeg", IsJpeg, Bare<bench::DecodeJpegBare>},
    {"libpng", IsPng, Bare<bench::DecodePngBare>},
    {"libpngsimple", IsPng, Bare<bench::DecodePngSimplified>},
    {"spng", IsPng, Bare<bench::DecodeSpng>},
};

benchmark::internal::Benchmark* Register(const std::string& name,
                                         void (*measure)(benchmark::State&, const std::string&, int),
                                         const std::string& path, int side) {
    return benchmark::RegisterBenchmark(name.c_str(), measure, path, side)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

// The first load of a process: nothing warmed, no buffer to reuse.
int FirstLoad(const std::string& formatName, int side) {
    for (const bench::FormatInfo& format : bench::Formats) {
        if (formatName != format.name) continue;
        bench::ScratchFolder folder;
        const std::string path = folder.Path() + "/first" + format.extension;
        bench::WritePicture(path, format.format, bench::PictureFor(format.format, side));
        TGLBMP image;
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = image.LoadFromImageFile(path);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (!loaded || image.Width != side) return std::fprintf(stderr, "load_bench: %s\n", image.Refusal.c_str()), 1;
        std::printf("%.3f\n", took.count());
        return 0;
    }
    std::fprintf(stderr, "load_bench: no format %s\n", formatName.c_str());
    return 2;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--first") return FirstLoad(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::ScratchFolder folder;
    for (int side : bench::Sides) {
        const std::string size = std::to_string(side);
        Register("load/floor/" + size + "/memcpy", Memcpy, "", side);
        Register("load/floor/" + size + "/fresh", FreshMemcpy, "", side);
        const picture::Picture sample = bench::SamplePicture(side), photo = bench::PhotoPicture(side);
        for (const bench::FormatInfo& format : bench::Formats) {
            const std::string path = folder.Path() + "/" + format.name + "_" + size + format.extension;
            bench::WritePicture(path, format.format, format.format == bench::Format::PngPhoto ? photo : sample);
            for (const Loader& loader : Loaders)
                if (loader.applies(format.format))
                    Register(std::string("load/") + format.name + "/" + size + "/" + loader.who, loader.measure, path,
                             side);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
