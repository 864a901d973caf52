#include "pictures/picture_memory.h"

#include <malloc.h>

#include <mutex>

namespace {

// Blocks from 1 MiB up are mapped, and unmapped when freed. A fixed
// threshold also stops the allocator from raising it after the first large
// free, which would keep every later face in a heap that never shrinks.
//
// No huge-page advice: where the kernel compacts memory for advised ranges
// (the usual "madvise" setting), six faces faulted in at once stalled for
// 30 ms and more whenever no free huge pages were at hand, against a few
// milliseconds gained when they were.
constexpr size_t MappedFrom = size_t(1) << 20;

} // namespace

std::unique_ptr<uint8_t[]> AllocatePictureBytes(size_t Count) {
    static std::once_flag threshold;
    std::call_once(threshold, [] { mallopt(M_MMAP_THRESHOLD, int(MappedFrom)); });
    return std::make_unique_for_overwrite<uint8_t[]>(Count);
}
