// import_floor_bench: one step of the import's speed measurement, as a
// process of its own, so that the whole process's time and CPU time are
// measured from outside (bench/import_pairs.py runs the two in turn):
//   make PATH [WIDTH]   writes a WIDTH x WIDTH/2 JPEG panorama (default 8192)
//   floor PATH FOLDER   the floor: the panorama decoded once with
//                       libjpeg-turbo, six faces of a quarter of its width
//                       (tiles of it) encoded in parallel as the importer
//                       writes them
//   import PATH FOLDER  the import: skyboximport's reading, resampling and
//                       writing of the same faces
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bare_decoders.h"
#include "cubemap/import.h"
#include "cubemap/resample.h"
#include "cubemap/skybox_folder.h"
#include "sample_pictures.h"
#include "pictures/picture.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: import_floor_bench make PATH [WIDTH] | floor PATH FOLDER | import PATH FOLDER\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1], path = argv[2];
    if (mode == "make") {
        const int width = argc > 3 ? std::atoi(argv[3]) : 8192;
        if (width < 64 || width > 16384 || width % 2) return usage();
        picture::writeJpeg(path, bench::SamplePanorama(width, width / 2), 90);
        return 0;
    }
    if (argc < 4) return usage();
    const std::string folder = argv[3];
    if (mode == "floor") {
        const bench::RgbaPicture decoded = bench::DecodeJpegBare(path);
        const int face = cubemap::panoramaFaceSize(decoded.width);
        std::array<picture::Picture, cubemap::ViewerFaces> faces;
        cubemap::parallelFor(cubemap::ViewerFaces, [&](int f) {
            faces[f] = picture::Picture(face, face);
            for (int y = 0; y < face; ++y)
                for (int x = 0; x < face; ++x) {
                    const uint8_t* p = decoded.pixels.get() + (size_t(y) * decoded.width + x + f * face / 2) * 4;
                    faces[f].set(x, y, p[0], p[1], p[2]);
                }
        });
        cubemap::writeSkybox(folder, "Floor", "jpg", faces, true);
        return 0;
    }
    if (mode == "import") {
        cubemap::ImportRequest request;
        request.inputs = {path};
        cubemap::writeSkybox(folder, "Import", "jpg", cubemap::importSkybox(request).faces, true);
        return 0;
    }
    return usage();
}
