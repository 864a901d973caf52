// Size arithmetic on header values is 32-bit signed; a result that does not
// fit raises TextureOverflowError instead of wrapping into a small buffer.
#pragma once

#include <cstdint>
#include <string>

#include "pictures/read_errors.h"

// The builtins compute the exact result of any two 64-bit operands and say
// whether it fits in 32 bits, so nothing wraps on the way.
[[noreturn]] inline void ThrowOverflow(int64_t A, const char* op, int64_t B) {
    throw TextureOverflowError("integer overflow: " + std::to_string(A) + op + std::to_string(B) +
                               " does not fit in 32 bits");
}

inline int32_t CheckedMul(int64_t A, int64_t B) {
    int32_t product;
    if (__builtin_mul_overflow(A, B, &product)) ThrowOverflow(A, " x ", B);
    return product;
}

inline int32_t CheckedAdd(int64_t A, int64_t B) {
    int32_t sum;
    if (__builtin_add_overflow(A, B, &sum)) ThrowOverflow(A, " + ", B);
    return sum;
}
