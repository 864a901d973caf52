#include "cubemap/eight_bit.h"

#include "cubemap/resample.h"

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace cubemap {

namespace {
void roundAndClampEach(const float* in, std::uint8_t* out, std::size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const float v = in[i] * 255.0f + 0.5f;
        // NaN compares false and lands on 0.
        out[i] = v >= 1 ? (v < 255 ? uint8_t(v) : 255) : 0;
    }
}
} // namespace

// Every face value passes here: 32 at a time where the processor has
// eight-float registers (what the compiler made of the loop took about
// half as long again: 3.2 % of an import's CPU time against 2.0 %), the
// same values.
#ifdef __x86_64__
__attribute__((target("avx2"))) static void roundAndClampWide(const float* in, std::uint8_t* out, std::size_t count) {
    const __m256 scale = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps();
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256i whole[4];
        for (int k = 0; k < 4; ++k) {
            const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(in + i + 8 * k), scale), half);
            // The maximum takes its second operand for NaN: 0.
            whole[k] = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(v, zero), scale));
        }
        // Packing works within each half of the register: put back in order.
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packs_epi32(whole[0], whole[1]), _mm256_packs_epi32(whole[2], whole[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(bytes, order));
    }
    roundAndClampEach(in + i, out + i, count - i);
}
#endif

void roundAndClampValues(const float* in, std::uint8_t* out, std::size_t count) {
#ifdef __x86_64__
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) return roundAndClampWide(in, out, count);
#endif
    roundAndClampEach(in, out, count);
}

picture::Picture roundAndClamp(const picture::FloatImage& image) {
    picture::Picture out(image.width, image.height);
    const size_t rowValues = size_t(image.width) * 3;
    parallelFor(image.height, [&](int y) {
        roundAndClampValues(image.rgb.data() + y * rowValues, out.rgb.data() + y * rowValues, rowValues);
    });
    return out;
}

EightBitCurve toneCurve(const ToneSettings& settings) {
    return
        [settings](const float* in, std::uint8_t* out, std::size_t count) { toneMapValues(in, out, count, settings); };
}

} // namespace cubemap
