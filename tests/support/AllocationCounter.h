#pragma once

#include <cstddef>

namespace tarvo::test
{
/** Counts heap allocations made on the current thread while armed: every global operator new and, in
    builds without a sanitizer (which brings its own allocator), malloc, calloc and realloc too, since
    JUCE's HeapBlock goes to malloc directly. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    std::size_t getCount() const noexcept;

    /** True when malloc and friends are counted as well as operator new. */
    static bool countsMalloc() noexcept;

private:
    std::size_t startCount;
    bool wasArmed;
};
}   // namespace tarvo::test
