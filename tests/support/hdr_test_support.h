// What the hdr tests share: scratch files and the peak memory of a call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hdr::test {

// A fresh path in the test's scratch folder.
std::string scratchPath(const std::string& name);

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::string& path);

// The peak resident memory, in MB, of a child process that runs work (any
// exception it throws is caught there) and nothing else.
double peakMegabytes(const std::function<void()>& work);

// What a reader may use beyond an idle child for a file it refuses.
inline constexpr double kRefusalBudgetMB = 32;

// Runs refuse and read each in a child: the refusal must stay within the
// budget, and read (of a real picture of more than 40 MB) must be seen to
// take more, or the measurement proves nothing. The peaks go into the
// test's report (property peak_mb).
void expectBoundedRefusal(const std::function<void()>& refuse, const std::function<void()>& read);

} // namespace hdr::test
