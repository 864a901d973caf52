// Writing a 6 x 2048 x 2048 8-bit cube map as KTX2, with its levels made
// and written and without, side by side: cubefile/SIDE/plain writes level 0
// alone, cubefile/SIDE/mips makes levels down to 1x1 from the same faces
// while it writes level 0, and writes them all (writeKtx2WithMipLevels, as
// the converter does); the zstd cases do the same with supercompression.
// cubefile/SIDE/levels is addMipLevels alone. Files go to a temporary file,
// rewritten each time.
#include <cstdio>
#include <memory>

#include <benchmark/benchmark.h>

#include "cubemap/cube_file.h"
#include "cubemap/resample.h"

namespace {

// Soft colour fields with some grain, so zstd has work to do.
const cubemap::CubeLevels& faces(int side) {
    static const cubemap::CubeLevels cube = [side] {
        cubemap::CubeLevels c;
        auto& level = c.eightBit.emplace_back();
        for (int f = 0; f < 6; ++f) level.emplace_back(side, side);
        cubemap::parallelFor(6 * side, [&](int job) {
            const int f = job / side, y = job % side;
            for (int x = 0; x < side; ++x) {
                const int grain = int((x * 7919u + y * 104729u + f * 31u) % 23u);
                level[f].set(x, y, uint8_t(40 + f * 30 + grain), uint8_t(x * 200 / side + grain),
                             uint8_t(y * 200 / side + grain));
            }
        });
        return c;
    }();
    return cube;
}

void write(benchmark::State& state, bool mips, int zstd) {
    const int side = int(state.range(0));
    const cubemap::CubeLevels& base = faces(side);
    cubemap::CubeFileOptions options;
    options.zstdLevel = zstd;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    cubemap::CubeLevels cube;
    for (auto _ : state) {
        std::rewind(file.get());
        if (mips) {
            state.PauseTiming(); // a converter adds the levels to its own faces: no copy, no freeing
            cube = base;
            state.ResumeTiming();
            cubemap::writeKtx2WithMipLevels(file.get(), cube, options);
        } else {
            cubemap::writeKtx2(file.get(), base, options);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 6 * side * side * 3);
}

// The levels alone, without writing.
void Levels(benchmark::State& state) {
    const cubemap::CubeLevels& base = faces(int(state.range(0)));
    cubemap::CubeLevels cube;
    for (auto _ : state) {
        state.PauseTiming();
        cube = base;
        state.ResumeTiming();
        cubemap::addMipLevels(cube);
        benchmark::DoNotOptimize(cube.eightBit.back()[0].rgb[0]);
    }
}

void Plain(benchmark::State& state) { write(state, false, 0); }
void Mips(benchmark::State& state) { write(state, true, 0); }
void PlainZstd(benchmark::State& state) { write(state, false, 3); }
void MipsZstd(benchmark::State& state) { write(state, true, 3); }

} // namespace

BENCHMARK(Levels)->Name("cubefile/levels")->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Plain)->Name("cubefile/plain")->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Mips)->Name("cubefile/mips")->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainZstd)->Name("cubefile/plain-zstd")->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MipsZstd)->Name("cubefile/mips-zstd")->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
