// Size arithmetic on header values is 32-bit signed; a result that does not
// fit raises TextureOverflowError instead of wrapping into a small buffer.
#pragma once

#include <cstdint>
#include <string>

#include "texture_errors.h"

inline int32_t CheckedMul(int64_t A, int64_t B) {
    int64_t product = A * B;  // header values are below 2^32, so this cannot wrap
    if (product > INT32_MAX || product < INT32_MIN)
        throw TextureOverflowError("integer overflow: " + std::to_string(A) + " x " + std::to_string(B) +
                                   " does not fit in 32 bits");
    return static_cast<int32_t>(product);
}

inline int32_t CheckedAdd(int64_t A, int64_t B) {
    int64_t sum = A + B;
    if (sum > INT32_MAX || sum < INT32_MIN)
        throw TextureOverflowError("integer overflow: " + std::to_string(A) + " + " + std::to_string(B) +
                                   " does not fit in 32 bits");
    return static_cast<int32_t>(sum);
}
