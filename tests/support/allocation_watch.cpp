/*
 * Counts the heap use of the whole process in three shared atomics, updated from inside the
 * allocator. An allocation raises the largest-request mark and the live total, then the peak; a
 * release lowers only the live total. A watch itself holds just the live total at its reset, so
 * resetting one watch also restarts the marks that another reads.
 */
#include "allocation_watch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace {

std::atomic<std::size_t> largestRequest{0};
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void raiseTo(std::atomic<std::size_t>& mark, std::size_t value) {
    std::size_t seen = mark.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once value is stored or another thread has
    // stored one at least as large.
    while (value > seen && !mark.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}
void noteAllocated(std::size_t size) {
    raiseTo(largestRequest, size);
    // fetch_add returns the total before the addition: 100 live bytes and a new block of 50 raise
    // the peak to 150.
    raiseTo(peakBytes, liveBytes.fetch_add(size, std::memory_order_relaxed) + size);
}
void noteReleased(std::size_t size) {
    std::size_t live = liveBytes.load(std::memory_order_relaxed);
    // Stops at zero, since a block from before counting began may be released: 160 off 100 leaves
    // 0, where unsigned subtraction would wrap.
    while (!liveBytes.compare_exchange_weak(live, live - std::min(size, live), std::memory_order_relaxed)) {
    }
}

} // namespace

// Under AddressSanitizer its allocator hooks see every allocation; otherwise
// malloc itself is replaced, as glibc allows, by one that forwards to glibc's
// (operator new comes here too).
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);
namespace {
void noteMalloc(const volatile void*, std::size_t size) { noteAllocated(size); }
void noteFree(const volatile void* p) { noteReleased(__sanitizer_get_allocated_size(p)); }
const int mallocHooked = __sanitizer_install_malloc_and_free_hooks(noteMalloc, noteFree);
} // namespace
#else
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
std::size_t malloc_usable_size(void*) noexcept;
static void* noted(void* p) {
    // Counts the usable size, not the requested one, because free can get the same figure again
    // from the pointer alone.
    if (p != nullptr) noteAllocated(malloc_usable_size(p));
    return p;
}
void* malloc(std::size_t size) { return noted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) { return noted(__libc_calloc(count, size)); }
void* realloc(void* p, std::size_t size) {
    // The size has to be read before the call, after which p may no longer be valid.
    if (p != nullptr) noteReleased(malloc_usable_size(p));
    return noted(__libc_realloc(p, size));
}
void* memalign(std::size_t alignment, std::size_t size) { return noted(__libc_memalign(alignment, size)); }
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    *out = memalign(alignment, size);
    return *out != nullptr || size == 0 ? 0 : ENOMEM;
}
void free(void* p) {
    if (p != nullptr) noteReleased(malloc_usable_size(p));
    __libc_free(p);
}
}
#endif

namespace test_support {

void AllocationWatch::reset() {
    largestRequest = 0;
    start_ = liveBytes.load();
    peakBytes = start_;
}
std::size_t AllocationWatch::largest() const { return largestRequest.load(); }
// Another watch's reset can bring the peak below start_; the min then gives 0 instead of wrapping.
std::size_t AllocationWatch::peak() const { return peakBytes.load() - std::min(start_, peakBytes.load()); }

} // namespace test_support
