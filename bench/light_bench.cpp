// skyboxlight_bench [WIDTH]: how near skyboxlight's lighting comes to plain
// sums, and what the whole set costs next to a plain conversion.
//
// Accuracy, at the program's default sizes (specular 256 with its mips,
// irradiance 32, table 128), on the sunny test sky (a sun of 2 degrees'
// radius, thousands of times brighter than the sky) as a 2048 x 1024
// panorama: each specular level and the irradiance against sums over every
// pixel of the panorama with its exact solid angle (no mip levels), in 100
// random directions; the SH against the same exact sums; the table against
// a hemisphere integral without importance sampling.
//
// Cost: a WIDTH x WIDTH/2 Radiance panorama (default 8192) to the whole set
// by the skyboxlight program, against skyboxconvert's conversion of it to a
// 2048 cube with mips in half floats (a .ktx2); each in a fresh process,
// three times, the medians of the time and of the peak resident memory.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cubemap/lighting.h"
#include "cubemap/sky_source.h"
#include "light_reference.h"
#include "pictures/hdr.h"
#include "sky.h"

namespace {

using namespace cubemap;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Errors {
    double mean = 0, worst = 0;
};

// Relative errors of the texels that random unit directions fall in.
template <class Reference>
Errors texelErrors(const CubeFaces& level, int count, uint64_t seed, const Reference& reference) {
    const int s = level[0].width;
    std::vector<double> errors(count);
    std::vector<Vec3> directions;
    for (int i = 0; i < count; ++i) directions.push_back(light_reference::randomDirection(seed));
    parallelFor(count, [&](int i) {
        const FacePoint p = crossFacePoint(directions[i]);
        const int column = std::clamp(int((p.a + 1) / 2 * s), 0, s - 1),
                  row = std::clamp(int((p.b + 1) / 2 * s), 0, s - 1);
        const std::array<double, 3> want = reference(texelDirection(p.face, s, column, row));
        double e = 0;
        for (int c = 0; c < 3; ++c) e += std::fabs(level[p.face].at(column, row)[c] - want[c]) / want[c] / 3;
        errors[i] = e;
    });
    Errors out;
    for (double e : errors) out.mean += e / count, out.worst = std::max(out.worst, e);
    return out;
}

std::string accuracy() {
    const picture::FloatImage panorama = hdr::sunnySky(2048, 1024);
    const int size = 256;
    const MipCube sky(renderLinearFaces(PanoramaSky(panorama, size), size, FaceOrder::Cube));
    Clock::time_point start = Clock::now();
    const std::vector<CubeFaces> specular = prefilterSpecular(sky);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("accuracy: sunny sky 2048 x 1024, specular %d (%d levels, %.2f s), 100 directions a level\n", size,
                sky.levels(), seconds);
    std::printf("level  roughness  samples  mean error  worst error\n");
    Errors specularWorst;
    for (int m = 1; m < sky.levels(); ++m) {
        const double r = levelRoughness(m, sky.levels()), alpha = r * r;
        const Errors e = texelErrors(specular[m], 100, 100 + m,
                                     [&](Vec3 n) { return light_reference::specular(panorama, n, alpha); });
        std::printf("%5d  %9.3f  %7d  %9.3f%%  %10.3f%%\n", m, r, specularSamples(alpha), 100 * e.mean, 100 * e.worst);
        specularWorst.mean = std::max(specularWorst.mean, e.mean);
        specularWorst.worst = std::max(specularWorst.worst, e.worst);
    }
    const Errors irradiance =
        texelErrors(irradianceCube(sky, 32), 100, 7, [&](Vec3 n) { return light_reference::irradiance(panorama, n); });
    std::printf("irradiance 32: mean error %.3f%%, worst %.3f%%\n", 100 * irradiance.mean, 100 * irradiance.worst);
    const ShCoefficients got = shOf(PanoramaSky(panorama, size), kShFaceSize), want = light_reference::sh(panorama);
    double shWorst = 0;
    for (int k = 0; k < 9; ++k)
        for (int c = 0; c < 3; ++c) shWorst = std::max(shWorst, std::fabs(got[k][c] - want[k][c]) / want[0][c]);
    std::printf("sh (cube of %d) against the panorama's exact sums: worst %.4f%% of the colour's Y00\n", kShFaceSize,
                100 * shWorst);
    const picture::FloatImage table = brdfTable(128);
    double brdfWorst = 0;
    std::vector<double> worstOfRow(128);
    parallelFor(96, [&](int i) {
        const int row = 32 + i;
        for (int column = 0; column < 128; column += 9) {
            const std::array<double, 2> want = light_reference::brdf((column + 0.5) / 128, (row + 0.5) / 128, 3000);
            worstOfRow[row] = std::max({worstOfRow[row], std::fabs(table.at(column, row)[0] - want[0]),
                                        std::fabs(table.at(column, row)[1] - want[1])});
        }
    });
    for (double w : worstOfRow) brdfWorst = std::max(brdfWorst, w);
    std::printf("brdf 128, roughness 0.25 to 1: worst absolute error %.5f\n", brdfWorst);
    char summary[400];
    std::snprintf(summary, sizeof summary,
                  "specular levels: mean error at most %.2f%%, worst texel %.2f%%; irradiance worst %.2f%%; "
                  "SH worst %.3f%% of Y00; table worst %.4f",
                  100 * specularWorst.mean, 100 * specularWorst.worst, 100 * irradiance.worst, 100 * shWorst,
                  brdfWorst);
    return summary;
}

struct Run {
    double seconds, peakMiB;
};

Run runChild(const std::vector<std::string>& argv) {
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0].c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss / 1024.0};
}

} // namespace

int main(int argc, char** argv) {
    const int width = argc > 1 ? std::atoi(argv[1]) : 8192;
    if (width < 64 || width > 16384 || width % 2) {
        std::fprintf(stderr, "usage: skyboxlight_bench [WIDTH]  (even, 64 to 16384)\n");
        return 2;
    }
    const std::string summary = accuracy();

    char folderTemplate[] = "/tmp/skyboxlight-bench-XXXXXX";
    if (!::mkdtemp(folderTemplate)) return 1;
    const std::string folder = folderTemplate, input = folder + "/sky.hdr";
    hdr::writeRgbe(input, hdr::sunnySky(width, width / 2));
    const std::string self = argv[0], bin = self.substr(0, self.rfind('/') + 1);
    std::vector<double> setTime, setMemory, convertTime, convertMemory;
    for (int run = 0; run < 3; ++run) {
        const Run set = runChild({bin + "skyboxlight", input, folder + "/light"});
        const Run plain = runChild({bin + "skyboxconvert", "--force", "--size", "2048", input, folder + "/cube.ktx2"});
        setTime.push_back(set.seconds), setMemory.push_back(set.peakMiB);
        convertTime.push_back(plain.seconds), convertMemory.push_back(plain.peakMiB);
    }
    for (const char* name :
         {"light/specular.ktx2", "light/irradiance.ktx2", "light/brdf.ktx2", "light/sh.txt", "cube.ktx2", "sky.hdr"})
        ::unlink((folder + "/" + name).c_str());
    ::rmdir((folder + "/light").c_str());
    ::rmdir(folder.c_str());
    std::printf("cost: panorama %d x %d (.hdr), %u cores, medians of 3 runs in fresh processes\n", width, width / 2,
                std::thread::hardware_concurrency());
    std::printf("                      time      peak memory\n");
    std::printf("whole lighting set  %6.3f s  %8.1f MiB\n", median(setTime), median(setMemory));
    std::printf("skyboxconvert 2048  %6.3f s  %8.1f MiB\n", median(convertTime), median(convertMemory));
    std::printf("ratio               %6.2f    %+8.1f MiB\n", median(setTime) / median(convertTime),
                median(setMemory) - median(convertMemory));
    std::printf(
        "summary: skyboxlight, %d x %d .hdr panorama: the whole set %.2f s, %.0f MiB at its peak; skyboxconvert "
        "to a 2048 cube with mips %.2f s, %.0f MiB (ratio %.2f); %s\n",
        width, width / 2, median(setTime), median(setMemory), median(convertTime), median(convertMemory),
        median(setTime) / median(convertTime), summary.c_str());
    return 0;
}
