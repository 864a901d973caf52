// skyboximport_bench [WIDTH]: imports a WIDTH x WIDTH/2 JPEG panorama
// (default 8192) to six faces of a quarter of its width, and measures side
// by side what decoding the input and encoding six faces of that size cost
// alone. Prints the median of three runs of each and their ratio.
//
// "Alone" is what a user would compare with: the plain decode, one call of
// TexturePicture's LoadFromImageFile (libjpeg on one thread), and the six faces
// written as the tool writes them. The import itself decodes a large JPEG
// in bands on every core (to the same pixels) and filters rows as they
// come; the baseline stays the plain decode all the same.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pictures/texture_picture.h"
#include "sample_pictures.h"
#include "cubemap/import.h"
#include "cubemap/eight_bit.h"
#include "cubemap/layouts.h"
#include "cubemap/resample.h"
#include "cubemap/tone.h"
#include "cubemap/skybox_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void removeSkybox(const std::string& folder, const std::string& name) {
    for (const std::string& f : cubemap::existingSkyboxFiles(folder, name)) ::unlink(f.c_str());
}

} // namespace

int main(int argc, char** argv) {
    const int width = argc > 1 ? std::atoi(argv[1]) : 8192;
    if (width < 64 || width > 16384 || width % 2) {
        std::fprintf(stderr, "usage: skyboximport_bench [WIDTH]  (even, 64 to 16384)\n");
        return 2;
    }
    char folderTemplate[] = "/tmp/skyboximport-bench-XXXXXX";
    if (!::mkdtemp(folderTemplate)) return 1;
    const std::string folder = folderTemplate, input = folder + "/pano.jpg";
    picture::writeJpeg(input, bench::SamplePanorama(width, width / 2), 90);
    const int face = cubemap::panoramaFaceSize(width);

    std::vector<double> alone, whole;
    for (int run = 0; run < 3; ++run) {
        Clock::time_point start = Clock::now();
        TexturePicture decoded;
        decoded.LoadFromImageFile(input);
        const double decodeSeconds = secondsOf(start);
        std::array<picture::Picture, cubemap::ViewerFaces> faces;
        for (int f = 0; f < cubemap::ViewerFaces; ++f) {
            faces[f] = picture::Picture(face, face);
            for (int y = 0; y < face; ++y)
                for (int x = 0; x < face; ++x) {
                    const uint8_t* p = decoded.Pixels.get() + (size_t(y) * decoded.Width + x + f * face / 2) * 4;
                    faces[f].set(x, y, p[0], p[1], p[2]);
                }
        }
        start = Clock::now();
        cubemap::writeSkybox(folder, "Alone", "jpg", faces, true);
        alone.push_back(decodeSeconds + secondsOf(start));

        start = Clock::now();
        cubemap::ImportRequest request;
        request.inputs = {input};
        const cubemap::ImportedSkybox imported = cubemap::importSkybox(request);
        cubemap::writeSkybox(folder, "Whole", "jpg", imported.faces, true);
        whole.push_back(secondsOf(start));
    }
    removeSkybox(folder, "Alone");
    removeSkybox(folder, "Whole");
    ::unlink(input.c_str());
    ::rmdir(folder.c_str());
    std::printf("panorama %d x %d to six faces of %d, %u cores\n", width, width / 2, face,
                std::thread::hardware_concurrency());
    std::printf("decode + encode alone: %.3f s\nwhole import:          %.3f s\nratio:                 %.2f\n",
                median(alone), median(whole), median(whole) / median(alone));
    return 0;
}
