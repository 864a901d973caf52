/*
 * Gives the hdr tests scratch files and measures memory by running work in a forked child and
 * reading the child's resource usage. A child starts out with its parent's memory, so
 * expectBoundedRefusal judges each peak by its distance from that of a child that does nothing.
 */
#include "hdr_test_support.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hdr::test {

std::string scratchPath(const std::string& name) {
    static int serial = 0;
    // The process id keeps test processes running side by side apart; the serial does so for
    // repeated names within one.
    return ::testing::TempDir() + "hdr_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + "_" +
           name;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failure here ends only this function; the calling test goes on.
    ASSERT_TRUE(out.good()) << path;
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double peakMegabytes(const std::function<void()>& work) {
    // Empties the stdio buffers before the fork, or the child could write the parent's pending
    // text a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            work();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1e9; // a child that did not end well counts as unbounded
    // Linux reports ru_maxrss in kilobytes: 51200 gives 50 MB.
    return usage.ru_maxrss / 1024.0;
}

void expectBoundedRefusal(const std::function<void()>& refuse, const std::function<void()>& read) {
    const double idle = peakMegabytes([] {});
    const double refused = peakMegabytes(refuse);
    const double real = peakMegabytes(read);
    ::testing::Test::RecordProperty("peak_mb", std::to_string(idle) + " idle, " + std::to_string(refused) +
                                                   " refused, " + std::to_string(real) + " read");
    EXPECT_LT(refused - idle, kRefusalBudgetMB) << "idle " << idle << " MB";
    EXPECT_GT(real - idle, 40) << "idle " << idle << " MB";
}

} // namespace hdr::test
