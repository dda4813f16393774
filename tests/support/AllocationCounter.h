#pragma once

// Counts heap allocations made on the calling thread while a ScopedAllocationCount lives.
// Sanitizer builds replace the allocator themselves; there the count is unavailable.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    long allocations() const;

    static bool isAvailable();
};
