// Appending integers to a byte buffer in a file format's byte order.
#pragma once

#include <cstdint>
#include <vector>

namespace byte_order {

inline void appendLe16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF);
}
inline void appendLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    appendLe16(out, v & 0xFFFF), appendLe16(out, v >> 16);
}
inline void appendBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xFF);
}

} // namespace byte_order
