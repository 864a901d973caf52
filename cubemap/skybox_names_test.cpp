/*
 * Checks the name matching on plain strings and on real folders. Each folder test fills a Scratch
 * folder with names that should match and near misses, then compares what the listing returns. The
 * files' contents play no part, only their names. Results go through sorted() first, since the
 * order of a listing is up to the folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cubemap/skybox_names.h"

namespace cubemap {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the temporary folder, gone with the test.
struct Scratch {
    fs::path root;
    explicit Scratch(const std::string& name)
        : root(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        // Clears what an earlier process with the same id may have left, which would turn up in
        // the listings.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Scratch() { fs::remove_all(root); }
    // The stream is a temporary, closed at the end of the statement, so the file exists before the
    // next step.
    void file(const std::string& name) const { std::ofstream(root / name) << "x"; }
};

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SkyboxNames, ExtensionsInTheOrderTheViewerTriesThem) {
    EXPECT_EQ(FaceExtensions, (std::array<std::string_view, 4>{".jpg", ".bmp", ".png", ".tga"}));
    // The whole extension must match, dot included: "jpg", ".jpeg" and a lone "." all fail.
    struct Case {
        const char* extension;
        bool face;
    } cases[] = {
        {".jpg", true}, {".JPG", true},   {".Bmp", true},  {".png", true}, {".tGa", true},
        {"jpg", false}, {".jpeg", false}, {".gif", false}, {"", false},    {".", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsFaceExtensionNoCase(c.extension), c.face) << c.extension;
}

TEST(SkyboxNames, FrontMarkOfEitherSchemeAnywhere) {
    // The mark may sit in the middle, as in "a_FT_b.tga", but needs its underscore: "Skyfront.jpg"
    // has none.
    struct Case {
        const char* name;
        bool front;
    } cases[] = {
        {"Sky_Front.jpg", true}, {"sky_FRONT.png", true}, {"Sea_ft.bmp", true}, {"a_FT_b.tga", true},
        {"Sky_Back.jpg", false}, {"Skyfront.jpg", false}, {"Sky_f.jpg", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HasFrontMarkNoCase(c.name), c.front) << c.name;
}

// Every name the viewer could read as a face of Sky, in any spelling and of
// any kind; nothing of another skybox and nothing else.
TEST(SkyboxNames, EntriesOfOneSkyboxInEitherScheme) {
    Scratch s("skybox-names");
    const std::vector<std::string> faces = {"Sky_Back.jpg", "SKY_front.PNG", "sky_dn.bmp",
                                            "Sky_Up.tga",   "sky_lf.jpg",    "Sky_Right.png"};
    for (const std::string& f : faces) s.file(f);
    fs::create_directory(s.root / "Sky_Top.jpg");
    // The link's target does not exist, so a listing that followed links would lose this entry.
    fs::create_symlink("nowhere", s.root / "Sky_rt.tga");
    // Near misses, each off in one way: wrong extension, text after it, a longer or shorter skybox
    // name, a longer suffix, no extension, no suffix.
    for (const char* other : {"Sky_Back.gif", "Sky_Back.jpg.bak", "Sky2_Back.jpg", "Sk_Back.jpg", "Sky_Backs.jpg",
                              "Sky_bk", "Sky.jpg", "Sea_Back.jpg"})
        s.file(other);
    std::vector<std::string> want = faces;
    want.push_back("Sky_Top.jpg");
    want.push_back("Sky_rt.tga");
    EXPECT_EQ(sorted(SkyboxEntries(s.root, "Sky")), sorted(want));
    EXPECT_EQ(SkyboxEntries(s.root, "Cloud"), std::vector<std::string>{});
    // A missing folder gives an empty list, not an exception.
    EXPECT_EQ(SkyboxEntries(s.root / "missing", "Sky"), std::vector<std::string>{});
}

TEST(SkyboxNames, EntriesStartingWithAPrefixLetterCaseAside) {
    Scratch s("skybox-prefix");
    // "Sky_Fron.jpg" and "Sky_Front" must stay out: the prefix looked for ends in a dot.
    for (const char* name : {"Sky_Front.jpg", "SKY_FRONT.", "sky_front.png.old", "Sky_Fron.jpg", "Sky_Front"})
        s.file(name);
    EXPECT_EQ(sorted(EntriesStartingNoCase(s.root, "Sky_Front.")),
              (std::vector<std::string>{"SKY_FRONT.", "Sky_Front.jpg", "sky_front.png.old"}));
    EXPECT_EQ(EntriesStartingNoCase(s.root / "missing", "Sky"), std::vector<std::string>{});
}

} // namespace
} // namespace cubemap
