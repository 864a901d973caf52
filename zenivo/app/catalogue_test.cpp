/*
 * Checks the catalogue in two groups. The plain tests feed names and indices straight to the
 * functions; those on the ScanFolder fixture build real files, folders and a pipe below a
 * temporary root and compare the outcome with what lies on disk. Within ThreeOutcomes the steps
 * depend on each other, as each one adds to the folder the previous one left.
 */
#include "catalogue.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

namespace zenivo {
namespace {

namespace fs = std::filesystem;

TEST(Catalogue, NamesFromFolderEntries) {
    struct Case {
        const char* file;
        bool folder;
        std::optional<std::string> name;
    } cases[] = {
        {"Sky_Front.jpg", false, "Sky"},
        {"Sky_ft.bmp", false, "Sky"},
        {"sky_FRONT.png", false, "sky"},
        {"Sky_FT.TGA", false, "Sky"},
        {"_Front.jpg", false, std::nullopt},
        {"My_Sky_Front.tga", false, "My_Sky"},
        {"Sky_Front_hd.jpg", false, "Sky_Front"},
        {"Sky_Back.jpg", false, std::nullopt},
        {"Sky_Front.gif", false, std::nullopt},
        {"Old_Front.jpg", true, std::nullopt},
        {"Sky_Front", false, std::nullopt},
        {"Sky_Front.jpeg", false, std::nullopt},
        {".x_ft.png", false, ".x"},
    };
    for (const Case& c : cases) EXPECT_EQ(SkyboxNameOf(c.file, c.folder), c.name) << c.file;
}

TEST(Catalogue, SortedWithoutCaseFirstSpellingStays) {
    SkyboxCatalogue catalogue;
    // "Sky" and "SKY" come after "sky" and are dropped, as "ALPHA" is after "alpha". "Beta" lands
    // between "alpha" and "gamma", where a plain byte order would put the capital first.
    for (const char* name : {"sky", "Beta", "alpha", "Sky", "SKY", "gamma", "ALPHA"}) catalogue.Add(name);
    EXPECT_EQ(catalogue.Names(), (std::vector<std::string>{"alpha", "Beta", "gamma", "sky"}));
}

TEST(Catalogue, NamesMatchWithAsciiLettersFolded) {
    EXPECT_TRUE(EqualNoCase("Sky_FRONT.Jpg", "sky_front.jpg"));
    EXPECT_FALSE(EqualNoCase("Sky", "Sky_"));
    EXPECT_FALSE(EqualNoCase("Caf\u00E9", "CAF\u00C9")); // only ASCII letters fold
    // These pairs lie 32 apart in ASCII, just as a capital and its small letter do, so folding by
    // that distance without a check for letters would wrongly match them.
    EXPECT_FALSE(EqualNoCase("@", "`"));                 // neighbours of the letters stay
    EXPECT_FALSE(EqualNoCase("[", "{"));
}

TEST(Catalogue, IndexWrapsAround) {
    EXPECT_EQ(WrappedIndex(-1, 3), 2);
    EXPECT_EQ(WrappedIndex(3, 3), 0);
    EXPECT_EQ(WrappedIndex(9, 3), 0);
    EXPECT_EQ(WrappedIndex(4, 3), 1);
    EXPECT_EQ(WrappedIndex(0, 1), 0);
    EXPECT_EQ(WrappedIndex(2147483647, 5), 2);
    EXPECT_EQ(WrappedIndex(-4, 3), 2);
    EXPECT_EQ(WrappedIndex(-7, 3), 2);
    // The smallest int, written as a difference because 2147483648 does not fit an int. Its
    // remainder by 5 is -3, and adding 5 gives 2.
    EXPECT_EQ(WrappedIndex(-2147483647 - 1, 5), 2);
}

class ScanFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("zenivo-scan-" + std::to_string(::getpid()));
        // An earlier run that broke off may have left a folder under the same process id.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    void Touch(const fs::path& path) { std::ofstream(root / path) << "x"; }
    fs::path root;
};

TEST_F(ScanFolder, ThreeOutcomes) {
    SkyboxCatalogue catalogue;
    fs::path found;
    EXPECT_EQ(ScanSkyboxes(root, catalogue, found), ScanResult::NoFolder);

    // Neither entry may count: the first has a front picture's name but is a folder, the second is
    // a file without the front mark.
    fs::create_directories(root / "skyBOXES" / "Old_Front.jpg");
    Touch("skyBOXES/Sky_Back.jpg");
    EXPECT_EQ(ScanSkyboxes(root, catalogue, found), ScanResult::NoPictures);
    // The path comes back spelt as on disk, not as "Skyboxes".
    EXPECT_EQ(found, root / "skyBOXES");

    Touch("skyBOXES/Sky_ft.bmp");
    Touch("skyBOXES/Alps_Front.png");
    EXPECT_EQ(ScanSkyboxes(root, catalogue, found), ScanResult::Found);
    EXPECT_EQ(catalogue.Names(), (std::vector<std::string>{"Alps", "Sky"}));
}

TEST_F(ScanFolder, AnOrdinaryFileNamedSkyboxesHoldsNothing) {
    // The lookup accepts a file too, but it cannot be iterated as a folder, so the result is
    // NoPictures and not NoFolder.
    Touch("Skyboxes");
    SkyboxCatalogue catalogue;
    fs::path found;
    EXPECT_EQ(ScanSkyboxes(root, catalogue, found), ScanResult::NoPictures);
}

TEST_F(ScanFolder, APictureIsOneEntryNamedAfterTheFile) {
    SkyboxCatalogue catalogue;
    // An entry from before, which must be gone after the first ListPictureFile.
    catalogue.Add("old");
    const struct {
        fs::path file;
        const char* name;
    } cases[] = {{root / "Dunes.jpg", "Dunes"}, {"sea.pano.HDR", "sea.pano"}, {"sky", "sky"}, {".hdr", ".hdr"}};
    for (const auto& c : cases) {
        ListPictureFile(c.file, catalogue);
        EXPECT_EQ(catalogue.Names(), (std::vector<std::string>{c.name})) << c.file;
    }
}

TEST_F(ScanFolder, AnArgumentIsAFolderAPictureOrRefusedWithWhy) {
    using Kind = ViewerArgument::Kind;
    Touch("pano.jpg");
    Touch("notes");
    Touch("locked.png");
    fs::permissions(root / "locked.png", fs::perms::none);
    // Like "notes" it has no extension, so only its content can make it a picture.
    std::ofstream(root / "radiance") << "#?RADIANCE\n";
    fs::create_directories(root / "folder.jpg");
    ASSERT_EQ(::mkfifo((root / "pipe.png").c_str(), 0600), 0);
    // A user such as root opens the file in spite of its permissions, so the expected result for
    // locked.png depends on this trial.
    const bool rootReadsAll = std::ifstream(root / "locked.png").is_open();
    // A missing path is worded by its name: "gone.jpg" looks like a picture and gives "no such
    // file", while "none" gives "no such folder".
    const struct {
        fs::path argument;
        Kind kind;
        std::string refusal;
    } cases[] = {
        {root, Kind::Folder, ""},
        {root / "folder.jpg", Kind::Folder, ""},
        {root / "pano.jpg", Kind::Picture, ""},
        {root / "radiance", Kind::Picture, ""},
        {root / "gone.jpg", Kind::Refused, "no such file"},
        {root / "pipe.png", Kind::Refused, "not a regular file"},
        {"/dev/null.png", Kind::Refused, "no such file"},
        {root / "notes", Kind::Refused, "not a folder"},
        {root / "none", Kind::Refused, "no such folder"},
        {"", Kind::Refused, "no such folder"},
        {root / "locked.png", rootReadsAll ? Kind::Picture : Kind::Refused,
         rootReadsAll ? "" : "cannot be read: Permission denied"},
    };
    for (const auto& c : cases) {
        const ViewerArgument got = ClassifyArgument(c.argument);
        EXPECT_EQ(got.kind, c.kind) << c.argument;
        EXPECT_EQ(got.refusal, c.refusal) << c.argument;
    }
    fs::permissions(root / "locked.png", fs::perms::owner_all);
}

} // namespace
} // namespace zenivo
