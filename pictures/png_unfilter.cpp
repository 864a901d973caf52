#include "pictures/png_unfilter.h"

#include <cstring>

namespace {

// Eight 16-bit lanes: room for a pixel's bytes and their sums.
using Lanes = int16_t __attribute__((vector_size(16)));
using Bytes8 = uint8_t __attribute__((vector_size(8)));

enum Filter : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

template <size_t Count>
[[gnu::always_inline]] inline Lanes Load(const uint8_t* p) {
    Bytes8 bytes{};
    std::memcpy(&bytes, p, Count);
    return __builtin_convertvector(bytes, Lanes);
}

[[gnu::always_inline]] inline Bytes8 Narrow(Lanes v) { return __builtin_convertvector(v, Bytes8); }

[[gnu::always_inline]] inline Lanes Abs(Lanes v) { return v < 0 ? -v : v; }

template <Filter F>
[[gnu::always_inline]] inline Lanes Predict(Lanes a, Lanes b, Lanes c) {
    if constexpr (F == Sub) return a;
    if constexpr (F == Up) return b;
    if constexpr (F == Average) return (a + b) >> 1;
    if constexpr (F == Paeth) {
        // The neighbour nearest to a + b - c, ties to a, then b.
        const Lanes pa = Abs(b - c), pb = Abs(a - c), pc = Abs(a + b - c - c);
        return ((pa <= pb) & (pa <= pc)) ? a : (pb <= pc ? b : c);
    }
    return Lanes{};
}

// One pixel: its bytes depend on the pixel to the left, unfiltered just
// before. Loaded bytes are read and written where the pixel begins, Bpp of
// them its own. Channels 3 or 4 also writes the pixel as B, G, R, A.
template <Filter F, size_t Bpp, int Channels, size_t Loaded>
[[gnu::always_inline]] inline void Step(const uint8_t* row, const uint8_t* prior, uint8_t* out, uint8_t* bgra, Lanes& a,
                                        Lanes& c) {
    const Bytes8 opaque = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const Lanes b = F == Up || F == Average || F == Paeth ? Load<Loaded>(prior) : Lanes{};
    const Lanes v = (Load<Loaded>(row) + Predict<F>(a, b, c)) & 0xFF;
    const Bytes8 bytes = Narrow(v);
    std::memcpy(out, &bytes, Loaded);
    if constexpr (Channels == 3 || Channels == 4) {
        const Bytes8 pixel = Channels == 3 ? __builtin_shufflevector(bytes, opaque, 2, 1, 0, 8, 8, 8, 8, 8)
                                           : __builtin_shufflevector(bytes, opaque, 2, 1, 0, 3, 8, 8, 8, 8);
        std::memcpy(bgra, &pixel, 4);
    }
    a = v;
    c = b;
}

// Pixels are read and written 4 or 8 bytes at once, the bytes past a pixel
// rewritten by the next; the last ones, whose wide access would pass the
// row's end, a byte at a time.
template <Filter F, size_t Bpp, int Channels>
[[gnu::always_inline]] inline void Pixels(const uint8_t* row, const uint8_t* prior, size_t count, uint8_t* out,
                                          uint8_t* bgra) {
    constexpr size_t Wide = Bpp <= 4 ? 4 : 8;
    constexpr size_t Tail = (Wide - Bpp + Bpp - 1) / Bpp;
    const size_t wide = count > Tail ? count - Tail : 0;
    Lanes a{}, c{};
    size_t x = 0;
    for (; x < wide; ++x)
        Step<F, Bpp, Channels, Wide>(row + x * Bpp, prior + x * Bpp, out + x * Bpp, Channels ? bgra + x * 4 : bgra, a,
                                     c);
    for (; x < count; ++x)
        Step<F, Bpp, Channels, Bpp>(row + x * Bpp, prior + x * Bpp, out + x * Bpp, Channels ? bgra + x * 4 : bgra, a,
                                    c);
}

template <size_t Bpp, int Channels>
[[gnu::always_inline]] inline bool Filtered(uint8_t filter, const uint8_t* row, const uint8_t* prior, size_t count,
                                            uint8_t* out, uint8_t* bgra) {
    switch (filter) {
        case None: Pixels<None, Bpp, Channels>(row, prior, count, out, bgra); return true;
        case Sub: Pixels<Sub, Bpp, Channels>(row, prior, count, out, bgra); return true;
        case Up: Pixels<Up, Bpp, Channels>(row, prior, count, out, bgra); return true;
        case Average: Pixels<Average, Bpp, Channels>(row, prior, count, out, bgra); return true;
        case Paeth: Pixels<Paeth, Bpp, Channels>(row, prior, count, out, bgra); return true;
        default: return false;
    }
}

// The clones stay inside this file, called through the plain functions
// below: clang 14 resolves a clone only where its callers are compiled.
__attribute__((target_clones("avx2", "sse4.1", "default"))) bool UnfilterRow(uint8_t Filter, size_t PixelBytes,
                                                                             const uint8_t* Row, const uint8_t* Prior,
                                                                             size_t Bytes, uint8_t* Out) {
    // Neither looks to the left: whole vectors at a time.
    if (Filter == None) {
        std::memcpy(Out, Row, Bytes);
        return true;
    }
    if (Filter == Up) {
        for (size_t i = 0; i < Bytes; ++i) Out[i] = uint8_t(Row[i] + Prior[i]);
        return true;
    }
    // Whole pixels; below 8 bits a sample the filters take a byte as one.
    const size_t count = Bytes / PixelBytes;
    switch (PixelBytes) {
        case 1: return Filtered<1, 0>(Filter, Row, Prior, count, Out, nullptr);
        case 2: return Filtered<2, 0>(Filter, Row, Prior, count, Out, nullptr);
        case 3: return Filtered<3, 0>(Filter, Row, Prior, count, Out, nullptr);
        case 4: return Filtered<4, 0>(Filter, Row, Prior, count, Out, nullptr);
        case 6: return Filtered<6, 0>(Filter, Row, Prior, count, Out, nullptr);
        case 8: return Filtered<8, 0>(Filter, Row, Prior, count, Out, nullptr);
        default: return false;
    }
}

__attribute__((target_clones("avx2", "sse4.1", "default"))) bool UnfilterRowToBgra(uint8_t Filter, int Channels,
                                                                                   const uint8_t* Row,
                                                                                   const uint8_t* Prior, size_t Width,
                                                                                   uint8_t* Out, uint8_t* Pixels) {
    if (Channels == 3) return Filtered<3, 3>(Filter, Row, Prior, Width, Out, Pixels);
    if (Channels == 4) return Filtered<4, 4>(Filter, Row, Prior, Width, Out, Pixels);
    return false;
}

} // namespace

bool UnfilterPngRow(uint8_t Filter, size_t PixelBytes, const uint8_t* Row, const uint8_t* Prior, size_t Bytes,
                    uint8_t* Out) {
    return UnfilterRow(Filter, PixelBytes, Row, Prior, Bytes, Out);
}

bool UnfilterPngRowToBgra(uint8_t Filter, int Channels, const uint8_t* Row, const uint8_t* Prior, size_t Width,
                          uint8_t* Out, uint8_t* Pixels) {
    return UnfilterRowToBgra(Filter, Channels, Row, Prior, Width, Out, Pixels);
}
