/*
 * Turns a filtered PNG row back into plain samples by adding to each byte a prediction made from
 * bytes already restored. The two public functions look up a pair of function pointers through
 * Chosen, and the selected wrapper runs Row or RowToBgra inlined for its instruction set. From
 * there Filtered turns the run-time filter into a template argument, Pixels walks the row and Step
 * restores one pixel. Rows have to be handled from top to bottom, since each needs the finished
 * row above. The only shared state is the atomic index of the selected pair.
 */
#include "pictures/png_unfilter.h"

#include <atomic>
#include <cstring>

namespace {

// Eight 16-bit lanes: room for a pixel's bytes and their sums.
using Lanes = int16_t __attribute__((vector_size(16)));
using Bytes8 = uint8_t __attribute__((vector_size(8)));

enum Filter : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Count may be less than 8; the remaining lanes are then zero. Widening to 16 bits leaves room for
// sums and negative differences.
template <size_t Count>
[[gnu::always_inline]] inline Lanes Load(const uint8_t* p) {
    Bytes8 bytes{};
    std::memcpy(&bytes, p, Count);
    return __builtin_convertvector(bytes, Lanes);
}

[[gnu::always_inline]] inline Bytes8 Narrow(Lanes v) { return __builtin_convertvector(v, Bytes8); }

// The comparison and the choice are made lane by lane, without a branch.
[[gnu::always_inline]] inline Lanes Abs(Lanes v) { return v < 0 ? -v : v; }

template <Filter F>
[[gnu::always_inline]] inline Lanes Predict(Lanes a, Lanes b, Lanes c) {
    if constexpr (F == Sub) return a;
    if constexpr (F == Up) return b;
    // The sum can reach 510, so it needs the 16-bit lanes: 255 and 254 give 509 >> 1 = 254, where
    // 8-bit lanes would lose the carry.
    if constexpr (F == Average) return (a + b) >> 1;
    if constexpr (F == Paeth) {
        // The neighbour nearest to a + b - c, ties to a, then b.
        const Lanes pa = Abs(b - c), pb = Abs(a - c), pc = Abs(a + b - c - c);
        // Each lane chooses for itself. With a = 50, b = 60, c = 40 the distances are pa = 20, pb
        // = 10, pc = 30, so b is taken.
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
    // The row above is read only for the filters that use it.
    const Lanes b = F == Up || F == Average || F == Paeth ? Load<Loaded>(prior) : Lanes{};
    // PNG sums wrap modulo 256: 200 + 100 gives 44. The mask also keeps v within 0 to 255, as the
    // next pixel's prediction expects of a.
    const Lanes v = (Load<Loaded>(row) + Predict<F>(a, b, c)) & 0xFF;
    const Bytes8 bytes = Narrow(v);
    // When Loaded exceeds Bpp this also overwrites the start of the next pixel in out, so out must
    // not lie over row or prior, whose bytes there are still to be read.
    std::memcpy(out, &bytes, Loaded);
    if constexpr (Channels == 3 || Channels == 4) {
        // Indexes 0 to 7 pick from bytes and 8 upwards from opaque, so 2, 1, 0, 8 gives B, G, R,
        // 0xFF.
        const Bytes8 pixel = Channels == 3 ? __builtin_shufflevector(bytes, opaque, 2, 1, 0, 8, 8, 8, 8, 8)
                                           : __builtin_shufflevector(bytes, opaque, 2, 1, 0, 3, 8, 8, 8, 8);
        std::memcpy(bgra, &pixel, 4);
    }
    // The pixel above this one is the upper left neighbour of the next, so it is carried over
    // rather than loaded again.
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
    // The number of final pixels whose wide access would run over, (Wide - Bpp) / Bpp rounded up.
    // For Bpp 3 it is 1: of 10 pixels, 9 go wide and the last of those touches bytes 24 to 27 of
    // 30. For Bpp 1 it is 3, for 4 and 8 none.
    constexpr size_t Tail = (Wide - Bpp + Bpp - 1) / Bpp;
    // Guards the unsigned subtraction, which would wrap on a row shorter than the tail.
    const size_t wide = count > Tail ? count - Tail : 0;
    // The neighbours left of the first pixel count as zero.
    Lanes a{}, c{};
    size_t x = 0;
    for (; x < wide; ++x)
        Step<F, Bpp, Channels, Wide>(row + x * Bpp, prior + x * Bpp, out + x * Bpp, Channels ? bgra + x * 4 : bgra, a,
                                     c);
    // Goes on with the same a and c, so the prediction is unbroken where the access width changes.
    for (; x < count; ++x)
        Step<F, Bpp, Channels, Bpp>(row + x * Bpp, prior + x * Bpp, out + x * Bpp, Channels ? bgra + x * 4 : bgra, a,
                                    c);
}

template <size_t Bpp, int Channels>
[[gnu::always_inline]] inline bool Filtered(uint8_t filter, const uint8_t* row, const uint8_t* prior, size_t count,
                                            uint8_t* out, uint8_t* bgra) {
    // Choosing once per row keeps the filter test out of the pixel loop.
    switch (filter) {
        case None: Pixels<None, Bpp, Channels>(row, prior, count, out, bgra); return true;
        case Sub: Pixels<Sub, Bpp, Channels>(row, prior, count, out, bgra); return true;
        case Up: Pixels<Up, Bpp, Channels>(row, prior, count, out, bgra); return true;
        case Average: Pixels<Average, Bpp, Channels>(row, prior, count, out, bgra); return true;
        case Paeth: Pixels<Paeth, Bpp, Channels>(row, prior, count, out, bgra); return true;
        default: return false;
    }
}

[[gnu::always_inline]] inline bool Row(uint8_t filter, size_t pixelBytes, const uint8_t* row, const uint8_t* prior,
                                       size_t bytes, uint8_t* out) {
    // Neither looks to the left: whole vectors at a time.
    if (filter == None) {
        std::memcpy(out, row, bytes);
        return true;
    }
    // Each byte depends only on the one above, so pixelBytes plays no part and the compiler is
    // free to vectorise the loop.
    if (filter == Up) {
        for (size_t i = 0; i < bytes; ++i) out[i] = uint8_t(row[i] + prior[i]);
        return true;
    }
    // Whole pixels; below 8 bits a sample the filters take a byte as one.
    const size_t count = bytes / pixelBytes;
    // Makes the pixel size a compile-time constant; Channels 0 means no BGRA output, hence the
    // null pointer.
    switch (pixelBytes) {
        case 1: return Filtered<1, 0>(filter, row, prior, count, out, nullptr);
        case 2: return Filtered<2, 0>(filter, row, prior, count, out, nullptr);
        case 3: return Filtered<3, 0>(filter, row, prior, count, out, nullptr);
        case 4: return Filtered<4, 0>(filter, row, prior, count, out, nullptr);
        case 6: return Filtered<6, 0>(filter, row, prior, count, out, nullptr);
        case 8: return Filtered<8, 0>(filter, row, prior, count, out, nullptr);
        default: return false;
    }
}

// None and Up go through the pixel loop here too, because every pixel has to be reordered as well
// as restored.
[[gnu::always_inline]] inline bool RowToBgra(uint8_t filter, int channels, const uint8_t* row, const uint8_t* prior,
                                             size_t width, uint8_t* out, uint8_t* pixels) {
    if (channels == 3) return Filtered<3, 3>(filter, row, prior, width, out, pixels);
    if (channels == 4) return Filtered<4, 4>(filter, row, prior, width, out, pixels);
    return false;
}

// The same code compiled three times, for each set of instructions.
using RowFunction = bool (*)(uint8_t, size_t, const uint8_t*, const uint8_t*, size_t, uint8_t*);
using RowToBgraFunction = bool (*)(uint8_t, int, const uint8_t*, const uint8_t*, size_t, uint8_t*, uint8_t*);

bool RowBaseline(uint8_t f, size_t p, const uint8_t* r, const uint8_t* a, size_t n, uint8_t* o) {
    return Row(f, p, r, a, n, o);
}
// The target applies to everything inlined into this function, which is why the helpers above are
// forced inline.
__attribute__((target("sse4.1"))) bool RowSse41(uint8_t f, size_t p, const uint8_t* r, const uint8_t* a, size_t n,
                                                uint8_t* o) {
    return Row(f, p, r, a, n, o);
}
__attribute__((target("avx2"))) bool RowAvx2(uint8_t f, size_t p, const uint8_t* r, const uint8_t* a, size_t n,
                                             uint8_t* o) {
    return Row(f, p, r, a, n, o);
}
bool ToBgraBaseline(uint8_t f, int c, const uint8_t* r, const uint8_t* a, size_t w, uint8_t* o, uint8_t* x) {
    return RowToBgra(f, c, r, a, w, o, x);
}
__attribute__((target("sse4.1"))) bool ToBgraSse41(uint8_t f, int c, const uint8_t* r, const uint8_t* a, size_t w,
                                                   uint8_t* o, uint8_t* x) {
    return RowToBgra(f, c, r, a, w, o, x);
}
__attribute__((target("avx2"))) bool ToBgraAvx2(uint8_t f, int c, const uint8_t* r, const uint8_t* a, size_t w,
                                                uint8_t* o, uint8_t* x) {
    return RowToBgra(f, c, r, a, w, o, x);
}

struct RowFunctions {
    RowFunction row;
    RowToBgraFunction toBgra;
};

// In the order of PngRowInstructions.
constexpr RowFunctions Compiled[] = {{RowBaseline, ToBgraBaseline}, {RowSse41, ToBgraSse41}, {RowAvx2, ToBgraAvx2}};

bool Supported(PngRowInstructions instructions) {
    // Needed before __builtin_cpu_supports if this runs ahead of static constructors; repeating it
    // does no harm.
    __builtin_cpu_init();
    switch (instructions) {
        case PngRowInstructions::Avx2: return __builtin_cpu_supports("avx2");
        case PngRowInstructions::Sse41: return __builtin_cpu_supports("sse4.1");
        default: return true;
    }
}

PngRowInstructions Widest() {
    // Ordered from widest to narrowest, as the first supported one wins.
    for (auto i : {PngRowInstructions::Avx2, PngRowInstructions::Sse41})
        if (Supported(i)) return i;
    return PngRowInstructions::Baseline;
}

// Chosen at the first row; every thread that races to it chooses the same.
std::atomic<int> chosen{-1};

// Relaxed order is enough: the index publishes no other data, and the table it points into is
// constant.
const RowFunctions& Chosen() {
    int at = chosen.load(std::memory_order_relaxed);
    if (at < 0) {
        at = int(Widest());
        chosen.store(at, std::memory_order_relaxed);
    }
    return Compiled[at];
}

} // namespace

bool UsePngRowInstructions(PngRowInstructions Instructions) {
    if (!Supported(Instructions)) return false;
    // Once this is stored the index is no longer negative, so Chosen keeps it and does not detect
    // the processor itself.
    chosen.store(int(Instructions), std::memory_order_relaxed);
    return true;
}

// Asks the processor again, so a narrower choice made through UsePngRowInstructions does not
// change the answer.
PngRowInstructions WidestPngRowInstructions() { return Widest(); }

bool UnfilterPngRow(uint8_t Filter, size_t PixelBytes, const uint8_t* Row, const uint8_t* Prior, size_t Bytes,
                    uint8_t* Out) {
    return Chosen().row(Filter, PixelBytes, Row, Prior, Bytes, Out);
}

bool UnfilterPngRowToBgra(uint8_t Filter, int Channels, const uint8_t* Row, const uint8_t* Prior, size_t Width,
                          uint8_t* Out, uint8_t* Pixels) {
    return Chosen().toBgra(Filter, Channels, Row, Prior, Width, Out, Pixels);
}
