// A picture of linear floating-point light, for resampling before anything
// is rounded to 8 bits: high-dynamic-range files arrive this way, and 8-bit
// pictures are brought to it (value / 255) to share the same resampler.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace picture {

// Leaves floats uninitialised when a vector is sized without a value, so
// a large picture that is written whole anyway is not zero-filled first.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    using std::allocator<T>::allocator;
    template <typename U>
    void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
};

using FloatValues = std::vector<float, DefaultInitAllocator<float>>;

// width x height pixels of three floats R, G, B, top row first.
struct FloatImage {
    int width = 0;
    int height = 0;
    FloatValues rgb;

    FloatImage() = default;
    // Black.
    FloatImage(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3, 0.0f) {}
    // Values undefined until written: for pictures about to be filled whole.
    static FloatImage uninitialised(int w, int h)
    {
        FloatImage image;
        image.width = w, image.height = h;
        image.rgb.resize(static_cast<std::size_t>(w) * h * 3);
        return image;
    }

    float* at(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    const float* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

}  // namespace picture
