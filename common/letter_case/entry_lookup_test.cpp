/*
 * Checks FindEntryNoCase against real folders made under the system's temporary directory. The
 * first test runs a table of listings through one preference order, the second varies the kinds
 * asked for. Both need a file system that tells letter case apart, since they create names that
 * differ in nothing else.
 */
#include <gtest/gtest.h>

#include "entry_lookup.h"

#include <unistd.h>

#include <fstream>

namespace zenivo {
namespace {

namespace fs = std::filesystem;

TEST(EntryLookup, ExactFolderFirstThenFoldersThenFiles) {
    struct Case {
        std::vector<std::string> folders, files;
        std::string found; // "" for none
    };
    const Case cases[] = {
        {{"skyboxes", "Skyboxes", "SKYBOXES"}, {}, "Skyboxes"},
        {{"Skyboxes"}, {"skyboxes"}, "Skyboxes"},
        {{"skyboxes"}, {"Skyboxes"}, "skyboxes"},   // a folder wins over a file
        {{"SKYBOXES", "skyBoxes"}, {}, "SKYBOXES"}, // byte order among other spellings
        {{}, {"sKYBOXES", "Skyboxes"}, "Skyboxes"},
        {{"Skyboxes_"}, {"Skybox"}, ""},
    };
    // The process id keeps test processes running at the same time out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("entry-lookup-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        // Entries left by the previous case would take part in this one's choice.
        fs::remove_all(root);
        fs::create_directories(root);
        for (const auto& f : c.folders) fs::create_directory(root / f);
        for (const auto& f : c.files) std::ofstream(root / f) << "x";
        fs::path found = FindEntryNoCase(root, "Skyboxes", {EntryKind::Folder, EntryKind::File});
        // An expected "" must become an empty path by itself: root / "" would be root with a
        // trailing separator, not the empty path returned for no match.
        EXPECT_EQ(found, c.found.empty() ? fs::path() : root / c.found) << c.found;
    }
    fs::remove_all(root);
}

TEST(EntryLookup, OnlyTheKindsAskedFor) {
    fs::path root = fs::temp_directory_path() / ("entry-lookup-kinds-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // This is a folder despite its extension, and its parent root is created along with it.
    fs::create_directories(root / "Sky_Top.jpg");
    std::ofstream(root / "sky_top.JPG") << "x";
    // The exact spelling belongs to the folder, so asking for files must pass it over and settle
    // for the other spelling.
    EXPECT_EQ(FindEntryNoCase(root, "Sky_Top.jpg", {EntryKind::File}), root / "sky_top.JPG");
    EXPECT_EQ(FindEntryNoCase(root, "Sky_Top.jpg", {EntryKind::Folder}), root / "Sky_Top.jpg");
    // A folder that cannot be listed gives the same empty path as a name that is not there.
    EXPECT_EQ(FindEntryNoCase(root / "missing", "x", {EntryKind::File}), fs::path());
    fs::remove_all(root);
}

} // namespace
} // namespace zenivo
