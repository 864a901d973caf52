/*
 * Runs writeFileAtomically on real files in a fresh folder under /tmp and looks at what is left
 * there: the contents, the mode and the number of entries. The cases are a write that succeeds, a
 * writer that throws, and failures to create and to rename the temporary file.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "atomic_file.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed with its contents at the end of the scope. entries counts
// dot files too, so a temporary left behind shows as one more.
struct Folder {
    fs::path path;
    Folder() {
        // A writable array, since mkdtemp puts the chosen name in place of the X's.
        char name[] = "/tmp/atomic_file_testXXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() { fs::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
    int entries() const { return int(std::distance(fs::directory_iterator(path), fs::directory_iterator())); }
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(AtomicFile, ReplacesTheOldFileWhole) {
    Folder folder;
    const std::string path = folder.file("out.ktx2");
    put(path, "old");
    // Fixed for the call, so that the mode checked below does not depend on who runs the test:
    // 0666 less 022 is 0644.
    const mode_t old = ::umask(022);
    writeFileAtomically(path, [](std::FILE* out) { std::fputs("new contents", out); });
    ::umask(old);
    EXPECT_EQ(contents(path), "new contents");
    EXPECT_EQ(folder.entries(), 1);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(AtomicFile, AThrowingWriterLeavesTheOldFileAndNoTemporary) {
    Folder folder;
    const std::string path = folder.file("out.dds");
    put(path, "old");
    EXPECT_THROW(writeFileAtomically(path,
                                     [](std::FILE* out) {
                                         std::fputs("half written", out);
                                         // Gets the bytes past stdio's buffer into the temporary
                                         // file before the throw.
                                         std::fflush(out);
                                         throw std::invalid_argument("the writer's own reason");
                                     }),
                 std::invalid_argument);
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(folder.entries(), 1);
}

TEST(AtomicFile, FailuresNameThePathAndTheReason) {
    Folder folder;
    try {
        writeFileAtomically(folder.file("missing/out.ktx2"), [](std::FILE*) {});
        // Without an exception the catch never runs, and the test would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const AtomicWriteError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("missing/out.ktx2: No such file or directory"));
    }
    // a folder in the way: the rename fails and the temporary goes
    fs::create_directory(folder.path / "taken");
    // Gives the folder something to lose, looked for at the end.
    fs::create_directory(folder.path / "taken" / "inner");
    try {
        writeFileAtomically(folder.file("taken"), [](std::FILE* out) { std::fputs("x", out); });
        ADD_FAILURE() << "no error";
    } catch (const AtomicWriteError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("cannot write " + folder.file("taken") + ": "));
    }
    EXPECT_EQ(folder.entries(), 1);
    EXPECT_TRUE(fs::is_directory(folder.path / "taken" / "inner"));
}

} // namespace
