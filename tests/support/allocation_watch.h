// What the process allocates, libjpeg's and libpng's malloc calls and
// operator new alike: the largest single request and the peak of live bytes
// since the last reset.
#pragma once

#include <cstddef>

namespace test_support {

class AllocationWatch {
public:
    AllocationWatch() { reset(); }
    void reset();
    // The largest single request since the reset.
    std::size_t largest() const;
    // The peak of live bytes above what was live at the reset.
    std::size_t peak() const;

private:
    std::size_t start_ = 0;
};

} // namespace test_support
