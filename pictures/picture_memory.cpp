#include "pictures/picture_memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <mutex>

namespace {

// Blocks from 1 MiB up are mapped, and unmapped when freed. A fixed
// threshold also stops the allocator from raising it after the first large
// free, which would keep every later face in a heap that never shrinks.
constexpr size_t MappedFrom = size_t(1) << 20;
constexpr uintptr_t HugePage = uintptr_t(1) << 21;

} // namespace

std::unique_ptr<uint8_t[]> AllocatePictureBytes(size_t Count) {
    static std::once_flag threshold;
    std::call_once(threshold, [] { mallopt(M_MMAP_THRESHOLD, int(MappedFrom)); });
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(Count);
    if (Count >= HugePage) {
        // Advice only: the huge pages that fit wholly inside the block.
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(bytes.get()) + HugePage - 1) & ~(HugePage - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes.get()) + Count) & ~(HugePage - 1);
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    return bytes;
}
