// A picture of linear floating-point light, for resampling before anything
// is rounded to 8 bits: high-dynamic-range files arrive this way, and 8-bit
// pictures are brought to it (value / 255) to share the same resampler.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <sys/mman.h>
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

    // Large pictures in huge pages where the system allows: a fault then
    // brings 2 MB, and threads filling one picture seldom wait for each other.
    static constexpr std::size_t HugePage = std::size_t(2) << 20;
    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < 16 * HugePage) return std::allocator<T>::allocate(n);
        void* p = std::aligned_alloc(HugePage, (bytes + HugePage - 1) / HugePage * HugePage);
        if (!p) throw std::bad_alloc();
        ::madvise(p, bytes, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) < 16 * HugePage)
            std::allocator<T>::deallocate(p, n);
        else
            std::free(p);
    }
    template <typename U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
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
    static FloatImage uninitialised(int w, int h) {
        FloatImage image;
        image.width = w, image.height = h;
        image.rgb.resize(static_cast<std::size_t>(w) * h * 3);
        return image;
    }

    float* at(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    const float* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

} // namespace picture
