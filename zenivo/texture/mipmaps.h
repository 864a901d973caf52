// Mipmap levels of a picture whose sides are powers of two, made with the
// 2 x 2 box filter that GLU applies to such sizes, so that the levels can be
// built off the GUI thread and uploaded one by one with glTexImage2D.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Who makes the levels of a texture whose sides are powers of two: the box
// filter here, ahead of the upload (the viewer), or gluBuild2DMipmaps as for
// every other size, the reference that benchmarks and tests hold the levels
// made here to.
enum class MipmapMaker { BoxFilter, Glu };

constexpr bool IsPowerOfTwo(int64_t Side) { return Side > 0 && (Side & (Side - 1)) == 0; }

struct MipLevel {
    int32_t Width;
    int32_t Height;
    size_t Offset; // into MipChain::Bytes
};

// Levels 1 and up, down to 1 x 1, of 4-byte pixels, all in one buffer.
class MipChain {
public:
    // Base is Width x Height pixels, both sides powers of two. Reuse, of
    // ReuseBytes, holds the levels when they take exactly that many bytes
    // (a chain spent before, its pages in memory already); it is freed
    // before anything is allocated otherwise.
    MipChain(const uint8_t* Base, int32_t Width, int32_t Height, std::unique_ptr<uint8_t[]> Reuse = nullptr,
             size_t ReuseBytes = 0);
    const std::vector<MipLevel>& Levels() const { return levels_; }
    const uint8_t* Pixels(const MipLevel& Level) const { return bytes_.get() + Level.Offset; }
    // Side lengths of the picture the chain was made from.
    int32_t BaseWidth() const { return baseWidth_; }
    int32_t BaseHeight() const { return baseHeight_; }
    // The buffer, for another chain to reuse; the chain is empty after.
    std::unique_ptr<uint8_t[]> TakeBytes(size_t& Bytes);

private:
    int32_t baseWidth_, baseHeight_;
    std::vector<MipLevel> levels_;
    std::unique_ptr<uint8_t[]> bytes_;
    size_t byteCount_ = 0;
};

// One level down: each side halves unless it is 1 already. A pixel is the
// mean of the 2 x 2 pixels it covers, rounded to nearest, or where one side
// is 1 already the mean of a pair, rounded down, component by component.
void HalvePicture(const uint8_t* From, int32_t Width, int32_t Height, uint8_t* To);
