// Memory for picture-sized buffers. Each one is a mapping of its own, backed
// by huge pages where the kernel has them: a 16 MiB face then costs a few
// page faults instead of thousands, and its memory goes back to the system
// when it is freed, whichever thread frees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Uninitialised bytes; the caller writes every one it reads.
std::unique_ptr<uint8_t[]> AllocatePictureBytes(size_t Count);

// The GL keeps its own copy of every texture in memory it takes from
// malloc, and a new skybox's copies are fresh memory that the kernel clears
// 4 KiB at a time, thousands of faults a face. glibc backs such blocks with
// huge pages only when told so at process start (GLIBC_TUNABLES
// glibc.malloc.hugetlb=1), so this restarts the program once with that set,
// the same arguments and the same process id. Returns at once when it is set
// already, and when the restart cannot be made.
void RestartWithHugePageMalloc(char** argv);
