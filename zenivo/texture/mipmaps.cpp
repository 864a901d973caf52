#include "mipmaps.h"

#include <algorithm>
#include <utility>

#include "gl_bmp.h"
#include "pictures/picture_memory.h"
#include "pictures/pixel_words.h"

namespace {

constexpr size_t PixelSize = 4;

} // namespace

void HalvePicture(const uint8_t* From, int32_t Width, int32_t Height, uint8_t* To) {
    const size_t toWidth = size_t(std::max(Width / 2, 1)), toHeight = size_t(std::max(Height / 2, 1));
    const size_t rowBytes = size_t(Width) * PixelSize;
    if (Width == 1 || Height == 1) {
        // A single row or column: pairs of neighbours, their mean rounded down.
        const size_t step = Width == 1 ? rowBytes : PixelSize;
        for (size_t i = 0; i < toWidth * toHeight; ++i) {
            const uint8_t* p = From + 2 * i * step;
            for (size_t c = 0; c < PixelSize; ++c) To[i * PixelSize + c] = uint8_t((unsigned(p[c]) + p[c + step]) >> 1);
        }
        return;
    }
    // Four components at once in two words: bytes 0 and 2 of each pixel in
    // the 16-bit halves of one, bytes 1 and 3 in the other. A half holds the
    // sum of four bytes and the rounding (at most 1022), and shifting it
    // down moves no bit that the mask keeps across from its neighbour.
    constexpr uint32_t Halves = 0x00FF00FFu, Rounding = 0x00020002u;
    for (size_t y = 0; y < toHeight; ++y) {
        const uint8_t* top = From + 2 * y * rowBytes;
        const uint8_t* bottom = top + rowBytes;
        uint8_t* out = To + y * toWidth * PixelSize;
        for (size_t x = 0; x < toWidth; ++x) {
            const uint32_t a = LoadWord(top + 8 * x), b = LoadWord(top + 8 * x + 4);
            const uint32_t c = LoadWord(bottom + 8 * x), d = LoadWord(bottom + 8 * x + 4);
            const uint32_t even = (a & Halves) + (b & Halves) + (c & Halves) + (d & Halves);
            const uint32_t odd = ((a >> 8) & Halves) + ((b >> 8) & Halves) + ((c >> 8) & Halves) + ((d >> 8) & Halves);
            StoreWord(out + x * PixelSize,
                      (((even + Rounding) >> 2) & Halves) | ((((odd + Rounding) >> 2) & Halves) << 8));
        }
    }
}

MipChain::MipChain(const uint8_t* Base, int32_t Width, int32_t Height, std::unique_ptr<uint8_t[]> Reuse,
                   size_t ReuseBytes)
    : baseWidth_(Width), baseHeight_(Height) {
    size_t total = 0;
    for (int32_t w = Width, h = Height; w > 1 || h > 1;) {
        w = std::max(w / 2, 1), h = std::max(h / 2, 1);
        levels_.push_back({w, h, total});
        total += size_t(w) * size_t(h) * PixelSize;
    }
    byteCount_ = std::max<size_t>(total, 1);
    if (Reuse && ReuseBytes == byteCount_) {
        bytes_ = std::move(Reuse);
    } else {
        Reuse.reset();
        bytes_ = AllocatePictureBytes(byteCount_);
    }
    const uint8_t* from = Base;
    int32_t w = Width, h = Height;
    for (const MipLevel& level : levels_) {
        uint8_t* to = bytes_.get() + level.Offset;
        HalvePicture(from, w, h, to);
        from = to, w = level.Width, h = level.Height;
    }
}

std::unique_ptr<uint8_t[]> MipChain::TakeBytes(size_t& Bytes) {
    Bytes = bytes_ ? byteCount_ : 0;
    levels_.clear();
    byteCount_ = 0;
    return std::move(bytes_);
}

void TGLBMP::BuildMipmaps() {
    Mipmaps.reset();
    std::unique_ptr<uint8_t[]> reuse = std::move(SpareChain);
    const size_t reuseBytes = std::exchange(SpareChainBytes, 0);
    if (Pixels && IsPowerOfTwo(Width) && IsPowerOfTwo(Height))
        Mipmaps = std::make_unique<MipChain>(Pixels.get(), Width, Height, std::move(reuse), reuseBytes);
}
