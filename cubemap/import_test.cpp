/*
 * Checks the import from its callers' side. Default names and face sizes are tested as plain
 * functions; recognition of inputs, the words of a refusal and a whole JPEG import need real
 * files. Those go to the temporary directory under names holding the process id, so that test
 * processes running side by side don't overwrite each other's, and each test removes its own.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "cubemap/import.h"
#include "cubemap/input_picture.h"
#include "cubemap/resample.h"
#include "cubemap/skybox_folder.h"
#include "pictures/jpeg_bands.h"
#include "pictures/picture.h"

using namespace cubemap;

TEST(Names, DefaultsAndProblems) {
    // Only the last extension goes, so the inner ".pano" stays.
    EXPECT_EQ(defaultSkyboxName({"in/Dunes.pano.jpg"}), "Dunes.pano");
    EXPECT_EQ(defaultSkyboxName({"in/sea_px.jpg", "in/sea_nx.jpg"}), "sea");
    // The file names differ in all but their face names, so the folder supplies the name; the next
    // case has no folder either and gets none.
    EXPECT_EQ(defaultSkyboxName({"maps/Yokohama/posx.jpg", "maps/Yokohama/negx.jpg"}), "Yokohama");
    EXPECT_EQ(defaultSkyboxName({"px.jpg", "nx.jpg"}), "");
    for (const char* bad : {"", ".", "..", "a/b", "../up"}) EXPECT_NE(skyboxNameProblem(bad), "") << bad;
    EXPECT_NE(skyboxNameProblem(std::string(250, 'a')), "");
    // An empty answer means the name is usable. "..." passes although "." and ".." do not: those
    // two are refused as directory names, not for being made of dots.
    for (const char* good : {"Sky", "...", "a b", "Tür"}) EXPECT_EQ(skyboxNameProblem(good), "") << good;
}

TEST(Sizes, QuarterWidthToNearestPowerOfTwo) {
    EXPECT_EQ(panoramaFaceSize(8192), 2048);
    EXPECT_EQ(panoramaFaceSize(6000), 1024); // 1500 is nearer 1024 than 2048
    // 1600 lies 448 below 2048 but 576 above 1024; the midpoint is 1536.
    EXPECT_EQ(panoramaFaceSize(6400), 2048); // 1600
    // A quarter of 2 is less than one pixel, yet a face never gets size 0.
    EXPECT_EQ(panoramaFaceSize(2), 1);
    // 65536 / 4 = 16384 is a power of two already, but is held to the limit of 4096.
    EXPECT_EQ(panoramaFaceSize(65536), LargestFaceSize);
}

TEST(Inputs, PicturesAreKnownByExtensionOrHighDynamicRangeBytes) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("cubemap-inputs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    // Returns the path, so a file can be written right inside the table below; the directory must
    // exist by then. The bytes end at the first NUL, so a signature containing one can't be
    // written this way.
    const auto write = [&](const char* name, const char* bytes) {
        std::ofstream((root / name).string(), std::ios::binary) << bytes;
        return (root / name).string();
    };
    const struct {
        std::string path;
        bool picture;
    } cases[] = {
        {"pano.jpg", true},
        {"PANO.Png", true},
        {"a.b.bmp", true},
        {"x.tga", true},
        {"sky.hdr", true},
        {"sky.EXR", true},
        {"x.gif", false},
        {"jpg", false},
        {"dir.jpg/face", false},
        {".jpg", true},
        {write("radiance", "#?RADIANCE\n"), true},
        {write("notes", "hello"), false},
        {write("exr", "\x76\x2f\x31\x01"), true},
    };
    // The paths not made by write need not exist: their answer comes from the name. In
    // "dir.jpg/face" the dot belongs to the directory and so counts for nothing.
    for (const auto& c : cases) EXPECT_EQ(isInputPictureFile(c.path), c.picture) << c.path;
    std::filesystem::remove_all(root);
}

TEST(Inputs, AnOptionThatWouldHelpIsNamedApartFromTheReason) {
    const std::string wide =
        (std::filesystem::temp_directory_path() / ("wide-" + std::to_string(::getpid()) + ".bmp")).string();
    picture::writeByExtension(wide, picture::Picture(30, 20));
    ImportRequest request;
    request.inputs = {wide};
    try {
        importSkybox(request);
        ADD_FAILURE() << "a 3:2 picture was taken";
    } catch (const InputError& error) {
        EXPECT_EQ(std::string(error.what()), error.reason() + "; give --layout");
        EXPECT_EQ(error.reason(), wide + ": 30 x 20 fits no form (2:1 panorama, 4:3 or 3:4 cross, 6:1 or 1:6 strip)");
    }
    std::filesystem::remove(wide);
    // Built without an option, the error has no separate reason stored and reason() falls back to
    // what().
    EXPECT_EQ(InputError("plain").reason(), "plain");
}

// A JPEG panorama's faces, rendered while its rows are decoded, are those of
// the whole decoded panorama, and the import ends: also when the rows come
// in a last band shorter than the others (300 rows).
TEST(Import, StreamedPanoramaEndsWithTheFacesOfTheWholePicture) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("streamed-" + std::to_string(::getpid()) + ".jpg")).string();
    picture::Picture panorama(600, 300);
    for (int y = 0; y < panorama.height; ++y)
        for (int x = 0; x < panorama.width; ++x)
            panorama.set(x, y, std::uint8_t(x * 255 / 599), std::uint8_t(128 + 100 * std::sin(x * 0.3 + y * 0.2)),
                         std::uint8_t(y * 255 / 299));
    picture::writeJpeg(path, panorama, 90);
    ImportRequest request;
    request.inputs = {path};
    // Run on another thread so that an import that never ends fails the test instead of hanging
    // it.
    std::future<ImportedSkybox> import = std::async(std::launch::async, [&] { return importSkybox(request); });
    // Returning here would block, because the destructor of a future from std::async waits for its
    // task. The process is ended instead, and since _Exit neither runs destructors nor flushes
    // streams, the file is removed and the output flushed by hand first.
    if (import.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the import of " << path << " did not end";
        std::filesystem::remove(path);
        std::fflush(stdout);
        std::_Exit(1); // its workers still wait
    }
    const ImportedSkybox got = import.get();
    // Decoded before the file is removed, as the reference for the comparison.
    std::optional<EightBitImage> whole = picture::decodeJpegInBands(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(whole);
    const int size = got.faces[0].width;
    ASSERT_GT(size, 0);
    // The face size is the one the import chose, so this compares pixels and not the choice of
    // size.
    const std::array<picture::Picture, ViewerFaces> want =
        renderViewerFaces(EightBitPanoramaSky(std::move(*whole), size), size, roundAndClampValues);
    for (int face = 0; face < ViewerFaces; ++face)
        EXPECT_TRUE(got.faces[face].rgb == want[face].rgb) << "face " << face;
}
