// decodeJpegImage and scaleJpegImage as the GLUT programs call them. Their
// libjpeg error manager ends the process with exit status 1 on corrupt data,
// which is a normal end for them, so every input is decoded in a forked
// child: status 0 or 1 is fine; a signal, a sanitizer report or a peak above
// the memory limit aborts this process, and libFuzzer keeps the input as a
// crash.
//
// libjpeg itself carries no coverage instrumentation, and the child's
// counters die with it, so what the child printed (libjpeg's warning and
// error texts) and its status are fed back as extra coverage: an input that
// reaches a new message is kept.
//
// The children come from a fork server made at start-up, while this process
// is small: forking the fuzzer itself gets slower as its corpus grows.
#include "jpeg_image.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kSanitizerStatus = 86;
constexpr long kPeakLimitKb = 256 * 1024;

int inputFd = -1;
int messages[2] = {-1, -1};
int requests[2] = {-1, -1};
int replies[2] = {-1, -1};
long childPeakKb = 0;

// What the fork server sends back for each child.
struct Outcome {
    int status;
    long peakKb;
};

__attribute__((section("__libfuzzer_extra_counters"))) uint8_t outcomeCounters[4096];

// Words with a digit in them (byte counts, marker codes like 0xd9) are left
// out: they would make nearly every input new.
void countOutcome(int status, const char* text, size_t length) {
    uint32_t hash = 2166136261u ^ static_cast<uint32_t>(status);
    for (size_t i = 0; i < length;) {
        size_t end = i;
        bool digit = false;
        for (; end < length && text[end] != ' ' && text[end] != '\n'; ++end)
            digit = digit || (text[end] >= '0' && text[end] <= '9');
        if (!digit)
            for (; i < end; ++i) hash = (hash ^ static_cast<uint8_t>(text[i])) * 16777619u;
        i = end + 1;
    }
    outcomeCounters[hash % sizeof outcomeCounters] = 1;
}

void passStatusOn(int status, void*) { _exit(status); }
void sanitizerDied() { _exit(kSanitizerStatus); }

[[noreturn]] void decodeInChild() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The exit status passes straight through: the fuzzer's own exit hooks
    // would call libjpeg's error exit a crash, and leaks at exit are none.
    on_exit(passStatusOn, nullptr);
    __sanitizer_set_death_callback(sanitizerDied);
    // libjpeg's messages go to the parent; sanitizer reports still show.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(dup(2))));
    dup2(messages[1], 2);

    // One program's way per input, chosen by the input's length so that a
    // finding reproduces: woodbox (and winquad) decode bottom-up into a
    // buffer of their own, woodbox then brings the picture to 256 x 256;
    // photoplane decodes top-down into its fixed 256 x 256 array and scales
    // there.
    static unsigned char texture[256 * 256 * 3];
    struct stat input;
    if (fstat(inputFd, &input) != 0) std::abort();
    std::FILE* file = fdopen(inputFd, "rb");
    tImageJPG image{};
    if (input.st_size % 2 == 0) {
        decodeJpegImage(file, image, RowOrder::BottomUp);
        scaleJpegImage(image, texture, 256, 256);
        delete[] image.data;
    } else {
        decodeJpegImage(file, image, RowOrder::TopDown, texture, sizeof texture);
        scaleJpegImage(image, texture, 256, 256);
        if (image.data != texture) delete[] image.data;
    }
    _exit(0);
}

[[noreturn]] void serveForks() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    char request;
    while (read(requests[0], &request, 1) == 1) {
        const pid_t child = fork();
        if (child < 0) _exit(1);
        if (child == 0) decodeInChild();
        Outcome outcome{};
        rusage usage{};
        while (wait4(child, &outcome.status, 0, &usage) < 0)
            if (errno != EINTR) _exit(1);
        outcome.peakKb = usage.ru_maxrss;
        if (write(replies[1], &outcome, sizeof outcome) != sizeof outcome) _exit(1);
    }
    _exit(0);
}

Outcome decodeOnce() {
    const char request = 1;
    if (write(requests[1], &request, 1) != 1) std::abort();
    Outcome outcome{};
    ssize_t got;
    while ((got = read(replies[0], &outcome, sizeof outcome)) < 0 && errno == EINTR) {
    }
    if (got != sizeof outcome) std::abort();  // the fork server is gone
    return outcome;
}

// What the child printed; only the first capacity bytes are kept.
size_t readMessages(char* text, size_t capacity) {
    const ssize_t got = read(messages[0], text, capacity);
    char rest[4096];
    while (read(messages[0], rest, sizeof rest) > 0) {
    }
    return got > 0 ? static_cast<size_t>(got) : 0;
}

// Shows what the child printed (the fuzzer's own out-of-memory report among
// it), then aborts, so libFuzzer keeps the input.
[[noreturn]] void fail(const char* text, size_t length, const char* format, long value) {
    std::fwrite(text, 1, length, stderr);
    std::fprintf(stderr, format, value);
    std::abort();
}

void reportPeak() { std::fprintf(stderr, "stat::child_peak_rss_mb: %ld\n", childPeakKb / 1024); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A regular file, as the programs read: the decoder may ask its size.
    inputFd = memfd_create("jpeg_image_input", 0);
    // Non-blocking, so a chatty child can never wait on a full pipe.
    if (inputFd < 0 || pipe2(messages, O_NONBLOCK | O_CLOEXEC) != 0 || pipe2(requests, O_CLOEXEC) != 0 ||
        pipe2(replies, O_CLOEXEC) != 0)
        std::abort();
    const pid_t server = fork();
    if (server < 0) std::abort();
    if (server == 0) serveForks();
    std::atexit(reportPeak);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(inputFd, 0) != 0 || pwrite(inputFd, data, size, 0) != static_cast<ssize_t>(size) ||
        lseek(inputFd, 0, SEEK_SET) != 0)
        std::abort();
    const auto [status, peakKb] = decodeOnce();
    childPeakKb = std::max(childPeakKb, peakKb);
    char text[4096];
    const size_t length = readMessages(text, sizeof text);
    countOutcome(status, text, length);

    if (WIFSIGNALED(status)) fail(text, length, "decoding ended by signal %ld\n", WTERMSIG(status));
    if (WEXITSTATUS(status) > 1) fail(text, length, "decoding ended with status %ld\n", WEXITSTATUS(status));
    if (peakKb > kPeakLimitKb) fail(text, length, "decoding peaked at %ld MB\n", peakKb / 1024);
    return 0;
}
