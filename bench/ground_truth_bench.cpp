// ground_truth_bench [WIDTH]: how closely a panorama's import reproduces
// what a camera would have seen, against a truth known exactly.
//
// The sky is a function of longitude and latitude (soft fields, sharp edges,
// fine stripes, and near the poles spokes and rings finer than the faces
// resolve). It is measured twice: whole, and without its step edges, whose
// place within a panorama pixel its pixels cannot tell exactly, so that no
// linear rebuild gets them right; the second shows what the rest costs. The panorama (WIDTH x WIDTH / 2, default 8192)
// holds the mean of that function over each of its pixels (4 x 4 samples); the truth of a face pixel is its mean over
// the face pixel (8 x 8 samples). The panorama goes in as floats, as PNG and as JPEG of quality 95; each result's six
// faces of a quarter of the width are compared with the truth:
//   interior PSNR  over face pixels within 80 degrees of the horizon
//   pole PSNR      over those nearer the poles
//   mean error     mean absolute difference in levels, all pixels
//   detail         fine-detail contrast near the poles: the energy of a
//                  high-pass (a pixel minus the mean of its 3 x 3
//                  neighbourhood) of the result over that of the truth;
//                  above 1 aliasing or ringing, below 1 blur.
// hugin's nona (spline36, when installed) is measured on the PNG.
// Prints one Markdown table.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <optional>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

#include "cubemap/cube_faces.h"
#include "cubemap/eight_bit.h"
#include "cubemap/import.h"
#include "cubemap/resample.h"
#include "pictures/picture.h"
#include "sample_pictures.h"

extern char** environ;

namespace {

using std::numbers::pi;
using Faces = std::array<picture::Picture, cubemap::ViewerFaces>;

// The sky, in levels (0 to 255), at longitude lon (-pi to pi, 0 ahead) and
// latitude lat; with its step edges or without.
bool withSteps = true;
std::array<double, 3> sky(double lon, double lat) {
    const double polar = std::clamp((std::fabs(lat) - 1.25) / 0.2, 0.0, 1.0); // from 72 degrees on
    const double edge = !withSteps ? 0 : std::sin(5 * lon + 3 * lat) > 0 ? 1 : -1;
    const double cells = !withSteps                                                              ? 0
                         : (int(std::floor(lon * 12 / pi)) + int(std::floor(lat * 24 / pi))) % 2 ? 1
                                                                                                 : -1;
    const double r = 128 + 40 * std::sin(3 * lon) * std::cos(2 * lat) + 25 * edge + 20 * std::sin(1500 * lon);
    const double g =
        128 + 30 * std::cos(40 * lon + 1) * std::cos(30 * lat) + 25 * std::sin(400 * lon) + 20 * cells * (1 - polar);
    const double b = 128 + 30 * std::sin(2 * lon) + (1 - polar) * 20 * std::sin(700 * lat) +
                     polar * (35 * std::sin(64 * lon) + 30 * std::sin(1000 * lat) + 20 * cells);
    return {r, g, b};
}

std::array<double, 3> skyAt(cubemap::Vec3 d) {
    return sky(std::atan2(d.x, d.z), std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
}

// The panorama, each pixel the mean of 4 x 4 samples, as floats in levels.
std::vector<float> panorama(int w, int h) {
    std::vector<float> levels(size_t(w) * h * 3);
    cubemap::parallelFor(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    const double u = (x + (i + 0.5) / 4) / w, v = (y + (j + 0.5) / 4) / h;
                    const std::array<double, 3> s = sky((u - 0.5) * 2 * pi, (0.5 - v) * pi);
                    for (int c = 0; c < 3; ++c) sum[c] += s[c];
                }
            for (int c = 0; c < 3; ++c) levels[(size_t(y) * w + x) * 3 + c] = float(sum[c] / 16);
        }
    });
    return levels;
}

// Each face pixel the mean of 8 x 8 samples.
std::array<std::vector<float>, cubemap::ViewerFaces> truth(int size) {
    std::array<std::vector<float>, cubemap::ViewerFaces> faces;
    for (int f = 0; f < cubemap::ViewerFaces; ++f) {
        faces[f].resize(size_t(size) * size * 3);
        const cubemap::FaceFrame frame = cubemap::viewerFaceFrame(f);
        cubemap::parallelFor(size, [&](int row) {
            for (int column = 0; column < size; ++column) {
                double sum[3] = {0, 0, 0};
                for (int j = 0; j < 8; ++j)
                    for (int i = 0; i < 8; ++i) {
                        const double s = (column + (i + 0.5) / 8) / size, t = 1 - (row + (j + 0.5) / 8) / size;
                        const std::array<double, 3> v = skyAt(cubemap::pointOf(frame, s, t));
                        for (int c = 0; c < 3; ++c) sum[c] += v[c];
                    }
                for (int c = 0; c < 3; ++c) faces[f][(size_t(row) * size + column) * 3 + c] = float(sum[c] / 64);
            }
        });
    }
    return faces;
}

struct Scores {
    double interior, poles, meanError, detail;
};

double latitudeOf(int face, int size, int column, int row) {
    const cubemap::Vec3 d = cubemap::viewerPixelDirection(face, size, column, row);
    return std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

// A value at (x, y) of a face, clamped at the edges.
template <class Get>
double highPass(const Get& get, int size, int x, int y, int c) {
    double sum = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) sum += get(std::clamp(x + i, 0, size - 1), std::clamp(y + j, 0, size - 1), c);
    return get(x, y, c) - sum / 9;
}

Scores score(const Faces& got, const std::array<std::vector<float>, cubemap::ViewerFaces>& want, int size) {
    const double poleLatitude = 80 * pi / 180;
    double interior = 0, poles = 0, absolute = 0, gotEnergy = 0, wantEnergy = 0;
    size_t interiorCount = 0, poleCount = 0;
    for (int f = 0; f < cubemap::ViewerFaces; ++f) {
        const auto g = [&](int x, int y, int c) { return double(got[f].at(x, y)[c]); };
        const auto w = [&](int x, int y, int c) { return double(want[f][(size_t(y) * size + x) * 3 + c]); };
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const bool polar = std::fabs(latitudeOf(f, size, x, y)) >= poleLatitude;
                for (int c = 0; c < 3; ++c) {
                    const double e = g(x, y, c) - w(x, y, c);
                    absolute += std::fabs(e);
                    (polar ? poles : interior) += e * e;
                    if (polar) {
                        const double hg = highPass(g, size, x, y, c), hw = highPass(w, size, x, y, c);
                        gotEnergy += hg * hg;
                        wantEnergy += hw * hw;
                    }
                }
                ++(polar ? poleCount : interiorCount);
            }
    }
    const auto psnr = [](double squares, size_t n) { return 10 * std::log10(255.0 * 255 / (squares / (3.0 * n))); };
    return {psnr(interior, interiorCount), psnr(poles, poleCount), absolute / (3.0 * 6 * size * size),
            gotEnergy / wantEnergy};
}

bool run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The face picture turned by one of the eight turns and flips of a square.
picture::Picture turnedFace(const picture::Picture& p, int turn) {
    picture::Picture out(p.width, p.height);
    const int n = p.width;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int a = turn & 1 ? n - 1 - x : x, b = y;
            if (turn & 2) b = n - 1 - b;
            if (turn & 4) std::swap(a, b);
            std::copy(p.at(a, b), p.at(a, b) + 3, out.at(x, y));
        }
    return out;
}

// nona's six faces: a view of 90 degrees in each axis direction of its
// own, each matched to our face (and our picture's orientation) it best
// agrees with.
std::optional<Faces> nonaFaces(const std::string& folder, const std::string& png, int w, int size,
                               const std::array<std::vector<float>, cubemap::ViewerFaces>& want) {
    const int views[6][2] = {{0, 0}, {90, 0}, {180, 0}, {-90, 0}, {0, 90}, {0, -90}};
    std::vector<picture::Picture> made;
    for (const auto& view : views) {
        const std::string script = folder + "/face.pto", out = folder + "/nona";
        std::ofstream(script) << "p f0 w" << size << " h" << size << " v90 n\"PNG\" E0 R0\n"
                              << "m i2\n"
                              << "i f4 w" << w << " h" << w / 2 << " v360 y" << view[0] << " p" << view[1]
                              << " r0 Eev0 Er1 Eb1 n\"" << png << "\"\n";
        if (!run({"nona", "-m", "PNG", "-p", "UINT8", "-o", out, script})) return std::nullopt;
        made.push_back(picture::readPicture(out + ".png"));
        if (made.back().width != size) return std::nullopt;
    }
    Faces faces;
    for (int f = 0; f < cubemap::ViewerFaces; ++f) {
        double best = 1e300;
        for (const picture::Picture& m : made)
            for (int turn = 0; turn < 8; ++turn) {
                const picture::Picture candidate = turnedFace(m, turn);
                double squares = 0;
                for (int y = 0; y < size; y += 7)
                    for (int x = 0; x < size; x += 7)
                        for (int c = 0; c < 3; ++c) {
                            const double e = candidate.at(x, y)[c] - want[f][(size_t(y) * size + x) * 3 + c];
                            squares += e * e;
                        }
                if (squares < best) best = squares, faces[f] = candidate;
            }
    }
    return faces;
}

void row(const std::string& what, const Scores& s) {
    std::printf("| %s | %.1f | %.1f | %.2f | %.3f |\n", what.c_str(), s.interior, s.poles, s.meanError, s.detail);
}

} // namespace

int main(int argc, char** argv) {
    const int w = argc > 1 ? std::atoi(argv[1]) : 8192;
    if (w < 256 || w > 16384 || w % 8) {
        std::fprintf(stderr, "usage: ground_truth_bench [WIDTH]  (a multiple of 8, 256 to 16384)\n");
        return 2;
    }
    const int h = w / 2, size = cubemap::panoramaFaceSize(w);
    std::printf("Panorama %d x %d to six faces of %d, %u cores.\n\n", w, h, size, std::thread::hardware_concurrency());
    std::printf(
        "| sky, input, resampler | interior PSNR (dB) | PSNR within 10° of the poles (dB) | mean error (levels) | "
        "fine-detail contrast near the poles (truth = 1) |\n|---|---|---|---|---|\n");
    for (const bool steps : {true, false}) {
        withSteps = steps;
        const std::string name = steps ? "whole" : "no steps";
        const bench::ScratchFolder folder;
        const std::vector<float> levels = panorama(w, h);
        const auto want = truth(size);

        picture::Picture eightBit(w, h);
        for (size_t i = 0; i < levels.size(); ++i)
            eightBit.rgb[i] = uint8_t(std::clamp(std::floor(levels[i] + 0.5f), 0.0f, 255.0f));
        const std::string png = folder.Path() + "/pano.png", jpeg = folder.Path() + "/pano.jpg";
        picture::writePng(png, eightBit);
        picture::writeJpeg(jpeg, eightBit, 95);
        {
            picture::FloatImage floats(w, h);
            for (size_t i = 0; i < levels.size(); ++i) floats.rgb[i] = levels[i] / 255;
            const cubemap::PanoramaSky sky(std::move(floats), size);
            row(name + ", floats, ours",
                score(cubemap::renderViewerFaces(sky, size, cubemap::roundAndClampValues), want, size));
        }
        for (const auto& [input, path] : {std::pair{"PNG, ours", png}, std::pair{"JPEG q95, ours", jpeg}}) {
            cubemap::ImportRequest request;
            request.inputs = {path};
            row(name + ", " + input, score(cubemap::importSkybox(request).faces, want, size));
        }
        if (const std::optional<Faces> nona = nonaFaces(folder.Path(), png, w, size, want))
            row(name + ", PNG, nona spline36", score(*nona, want, size));
        else
            std::printf("| %s, PNG, nona spline36 | (nona not installed or failed) | | | |\n", name.c_str());
    }
    return 0;
}
