/*
 * Checks the file helpers against real entries in a temporary directory that is made and removed
 * around each test. One table drives fileKind, fileKindReason and openRegularFile over the same
 * paths, so the three must agree. A second test separates a short read from a failing one.
 */
#include "regular_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

class RegularFileTest : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("regular_file_test." + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const char* name) const { return (dir / name).string(); }
};

TEST_F(RegularFileTest, KindsAndReasons) {
    std::ofstream(at("plain")) << "abc";
    fs::create_directory(at("folder"));
    // Nobody opens this FIFO for writing, so a blocking open for reading would hang the test here.
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_symlink(at("plain"), at("link"));
    // The path below "plain" makes stat fail with ENOTDIR, the missing one with ENOENT; both must
    // come out as Missing.
    const struct {
        std::string path;
        FileKind kind;
        const char* reason;
    } cases[] = {
        {at("plain"), FileKind::Regular, ""},
        {at("link"), FileKind::Regular, ""},
        {at("missing"), FileKind::Missing, "no such file"},
        {at("plain") + "/below", FileKind::Missing, "no such file"},
        {at("folder"), FileKind::NotRegular, "not a regular file"},
        {at("fifo"), FileKind::NotRegular, "not a regular file"},
        {"/dev/null", FileKind::NotRegular, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileKind(c.path.c_str()), c.kind);
        EXPECT_EQ(fileKindReason(c.path.c_str()), c.reason);
        std::FILE* f = openRegularFile(c.path.c_str());
        // Only the kind Regular may give a stream; the link does, since it is followed to "plain".
        EXPECT_EQ(f != nullptr, c.kind == FileKind::Regular);
        if (f) std::fclose(f);
    }
}

TEST_F(RegularFileTest, ShortFileIsNoErrorButAFolderReadIs) {
    std::ofstream(at("plain")) << "abc";
    std::FILE* f = openRegularFile(at("plain").c_str());
    ASSERT_NE(f, nullptr);
    char buffer[8] = {};
    // Starts at a value the read cannot give, so the 3 below must have been stored by readUpTo.
    std::size_t got = 99;
    EXPECT_TRUE(readUpTo(f, buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    std::fclose(f);

    // A folder opened as a stream reads with EISDIR: an error, not an empty file.
    fs::create_directory(at("folder"));
    // Plain fopen is used because openRegularFile would refuse the folder before a read could
    // fail.
    std::FILE* d = std::fopen(at("folder").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(readUpTo(d, buffer, sizeof buffer));
    std::fclose(d);
}
