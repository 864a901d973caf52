// One frame of daynight: the blend with its GL point stream (under a real
// context, finished), and the same blend into a trivial sink, so the GL
// share and the CPU share of a frame can be told apart.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <GL/glut.h>
#include <benchmark/benchmark.h>

#include "blend.h"
#include "gl_points.h"

namespace {

struct Pictures {
    RawImage night, day;
};

// Built on the first call and shared afterwards. Both benchmarks call this before their loop, so
// filling the pictures is not timed.
const Pictures& pictures() {
    static const std::unique_ptr<Pictures> p = [] {
        auto p = std::make_unique<Pictures>();
        uint32_t seed = 12345;
        for (std::size_t i = 0; i < imageBytes; ++i) {
            // The fixed seed and wrapping 32-bit arithmetic give the same bytes on every run. The
            // pictures take the upper bytes because the low bits of such a generator repeat after
            // short periods.
            seed = seed * 1664525u + 1013904223u;
            p->night[i] = static_cast<uint8_t>(seed >> 24);
            p->day[i] = static_cast<uint8_t>(seed >> 16);
        }
        return p;
    }();
    return *p;
}

constexpr float value = 0.3f;

// Uses every value it receives, so the compiler cannot drop the blend's work. From a sum of 0,
// color(1, 2, 3) gives 1 + 512 + 196608 = 197121.
struct Checksum {
    uint32_t sum = 0;
    void color(uint8_t r, uint8_t g, uint8_t b) { sum = sum * 31 + r + (g << 8) + (b << 16); }
    void point(int column, int row) { sum += static_cast<uint32_t>(column ^ row); }
};

void FrameIntoSink(benchmark::State& state) {
    const Pictures& p = pictures();
    for (auto _ : state) {
        Checksum sink;
        blendPixels(p.night, p.day, value, sink);
        benchmark::DoNotOptimize(sink.sum);
    }
}

void FrameIntoGl(benchmark::State& state) {
    const Pictures& p = pictures();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_POINTS);
        GlPoints points;
        blendPixels(p.night, p.day, value, points);
        glEnd();
        // Waits until GL has completed the drawing; otherwise the time would cover little more
        // than queuing commands.
        glFinish();
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto measure = [](const char* name, void (*frame)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, frame)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(9)
            ->ReportAggregatesOnly(true);
    };
    measure("frame/sink", FrameIntoSink);
    // glutInit ends the process when it cannot open a display, so without DISPLAY only the sink
    // case is registered.
    if (std::getenv("DISPLAY")) {
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
        glutInitWindowSize(imageWidth, imageHeight + 20);
        glutCreateWindow("blend_bench");
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit per pixel, matching the viewport, which leaves the top 20 rows of the window
        // uncovered.
        gluOrtho2D(0, imageWidth, 0, imageHeight);
        glMatrixMode(GL_MODELVIEW);
        glViewport(0, 0, imageWidth, imageHeight);
        measure("frame/gl", FrameIntoGl);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
