#include "AllocationCounter.h"

#include <cstddef>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TARNWELL_SANITIZED 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TARNWELL_SANITIZED 1
#endif

#if defined(__GLIBC__) && ! defined(TARNWELL_SANITIZED)
 #define TARNWELL_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local bool counting = false;
thread_local long count = 0;
} // namespace

#if TARNWELL_COUNT_ALLOCATIONS
// glibc's own entry points; the definitions below interpose the process's allocator, which
// catches operator new and the framework's HeapBlock (plain malloc) alike.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size)
{
    if (counting)
        ++count;
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    if (counting)
        ++count;
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    if (counting)
        ++count;
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    if (counting)
        ++count;
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    if (counting)
        ++count;
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    if (counting)
        ++count;
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}
}
#endif

ScopedAllocationCount::ScopedAllocationCount()
{
    count = 0;
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount() { counting = false; }

long ScopedAllocationCount::allocations() const { return count; }

bool ScopedAllocationCount::isAvailable()
{
#if TARNWELL_COUNT_ALLOCATIONS
    return true;
#else
    return false;
#endif
}
