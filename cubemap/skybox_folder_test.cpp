/*
 * Runs writeSkybox and removeDeadImports against a real temporary folder and judges them by the
 * sorted names left in it, not by picture contents. Folder makes that directory and deletes it
 * when the test ends; its write plants small text files as old faces or locks. longNames gives the
 * names a new skybox should leave, and deadPid an id for leftover import folders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cubemap/skybox_folder.h"

using namespace cubemap;
namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder() {
        // mkdtemp fills in the six X in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "skybox-folder-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
    void write(const std::string& name, const std::string& text = "old") const { std::ofstream(path / name) << text; }
    std::vector<std::string> entries() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(path)) found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

std::array<picture::Picture, ViewerFaces> blankFaces() {
    std::array<picture::Picture, ViewerFaces> faces;
    for (auto& f : faces) f = picture::Picture(4, 4);
    return faces;
}

std::vector<std::string> longNames(const std::string& name, const std::string& extension) {
    std::vector<std::string> names;
    // In sorted order, as entries() returns them, so the two lists compare directly.
    for (const char* s : {"_Back", "_Base", "_Front", "_Left", "_Right", "_Top"})
        names.push_back(name + s + "." + extension);
    return names;
}

// A process id that is surely no process's any more.
pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // Until waitpid above reaped it, the ended child would still have held its id.
    return child;
}

} // namespace

// Old files of the name in any case, extension or suffix scheme could each
// shadow a new face or be loaded instead of it: none is left.
TEST(WriteSkybox, ReplacingLeavesOnlyTheNewFaces) {
    Folder folder;
    // Samey_Front.jpg only shares its first letters with the name and must survive.
    for (const char* old : {"SAME_back.jpg", "Same_ft.bmp", "same_Front.tga", "Same_Top.png", "Samey_Front.jpg"})
        folder.write(old);
    writeSkybox(folder.path.string(), "Same", "png", blankFaces(), true);
    std::vector<std::string> want = longNames("Same", "png");
    want.push_back("Samey_Front.jpg");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(folder.entries(), want);
}

TEST(WriteSkybox, ATakenNameIsRefusedAndNothingChanges) {
    Folder folder;
    // One short-suffix file in another letter case is enough to take the name.
    folder.write("same_FT.jpg");
    EXPECT_THROW(writeSkybox(folder.path.string(), "Same", "jpg", blankFaces(), false), SkyboxExists);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"same_FT.jpg"});
}

TEST(RemoveDeadImports, OnlyDeadRunsFoldersGo) {
    Folder folder;
    const std::string dead = ".skyboximport-" + std::to_string(deadPid()) + "-";
    for (const std::string& run : {dead + "aaaaaa", dead + "bbbbbb", dead + "cccccc"}) {
        fs::create_directory(folder.path / run);
        folder.write(run + "/Same_Back.jpg");
    }
    // Three cases: aaaaaa has a lock that is held, bbbbbb a lock nobody holds, cccccc no lock at
    // all.
    folder.write(dead + "aaaaaa/lock", "");
    folder.write(dead + "bbbbbb/lock", "");
    // A flock belongs to the open file description, so it conflicts with a separate open even
    // within this process. That makes aaaaaa look live although the id in its name is dead.
    const int held = ::open((folder.path / (dead + "aaaaaa") / "lock").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    removeDeadImports(folder.path.string());
    EXPECT_EQ(folder.entries(), std::vector<std::string>{dead + "aaaaaa"});
    ::close(held);
    removeDeadImports(folder.path.string());
    EXPECT_EQ(folder.entries(), std::vector<std::string>{});
}
