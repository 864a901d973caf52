// Memory for picture-sized buffers. Each one is a mapping of its own, so its
// memory goes back to the system when it is freed, whichever thread frees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Uninitialised bytes; the caller writes every one it reads.
std::unique_ptr<uint8_t[]> AllocatePictureBytes(size_t Count);
