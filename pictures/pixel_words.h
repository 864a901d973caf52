// 32-bit pixel words in the byte buffers, read and written without aliasing
// trouble; each call compiles to one load or store.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "pixel words are little-endian");

inline uint32_t LoadWord(const uint8_t* At) {
    uint32_t word;
    std::memcpy(&word, At, 4);
    return word;
}

inline void StoreWord(uint8_t* At, uint32_t Word) { std::memcpy(At, &Word, 4); }

inline uint32_t Le16(const uint8_t* At) { return At[0] | (uint32_t(At[1]) << 8); }
inline uint32_t Le32(const uint8_t* At) { return LoadWord(At); }

constexpr uint32_t OpaqueAlpha = 0xFF000000u;
