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
 #define TARNWELL_COUNT_GLIBC 1
#elif defined(__MINGW32__) && ! defined(TARNWELL_SANITIZED)
 #define TARNWELL_COUNT_ALLOCATIONS 1
 #define TARNWELL_COUNT_MINGW 1
#endif

#if TARNWELL_COUNT_MINGW
 #include <atomic>
 #include <malloc.h>
 #include <new>
 #include <windows.h>

namespace
{
// MinGW emulates thread-local variables with storage it takes from malloc, which would come back
// here: the counting thread is known by its id instead. One thread counts at a time.
std::atomic<DWORD> countingThread { 0 };
std::atomic<long> count { 0 };

bool countsHere() { return countingThread.load (std::memory_order_relaxed) == GetCurrentThreadId(); }
void startCounting()
{
    count = 0;
    countingThread = GetCurrentThreadId();
}
void stopCounting() { countingThread = 0; }
} // namespace

// The C library is a DLL here. The linker sends every call to malloc, calloc and realloc from the
// program's own code (the engine, the framework's HeapBlock, the C++ library's operator new) to
// these (tests/CMakeLists.txt: --wrap).
extern "C"
{
void* __real_malloc (size_t);
void* __real_calloc (size_t, size_t);
void* __real_realloc (void*, size_t);

void* __wrap_malloc (size_t size)
{
    if (countsHere())
        ++count;
    return __real_malloc (size);
}

void* __wrap_calloc (size_t n, size_t size)
{
    if (countsHere())
        ++count;
    return __real_calloc (n, size);
}

void* __wrap_realloc (void* p, size_t size)
{
    if (countsHere())
        ++count;
    return __real_realloc (p, size);
}
}

// The C++ library takes over-aligned storage from the C library's _aligned_malloc, which it calls
// through the DLL's import table, out of the linker's reach: the aligned forms of the global
// operator new and delete are replaced here instead.
namespace
{
void* alignedAllocation (std::size_t size, std::align_val_t alignment) noexcept
{
    if (countsHere())
        ++count;
    return _aligned_malloc (size == 0 ? 1 : size, static_cast<std::size_t> (alignment));
}

void* alignedAllocationOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = alignedAllocation (size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size, std::align_val_t alignment) { return alignedAllocationOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return alignedAllocationOrThrow (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return alignedAllocation (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return alignedAllocation (size, alignment); }
void operator delete (void* p, std::align_val_t) noexcept { _aligned_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { _aligned_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { _aligned_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { _aligned_free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free (p); }
#else
namespace
{
thread_local bool counting = false;
thread_local long count = 0;

[[maybe_unused]] bool countsHere() { return counting; }
void startCounting()
{
    count = 0;
    counting = true;
}
void stopCounting() { counting = false; }
} // namespace
#endif

#if TARNWELL_COUNT_GLIBC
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
    if (countsHere())
        ++count;
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    if (countsHere())
        ++count;
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    if (countsHere())
        ++count;
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    if (countsHere())
        ++count;
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    if (countsHere())
        ++count;
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    if (countsHere())
        ++count;
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}
}
#endif

ScopedAllocationCount::ScopedAllocationCount() { startCounting(); }

ScopedAllocationCount::~ScopedAllocationCount() { stopCounting(); }

long ScopedAllocationCount::allocations() const { return count; }

bool ScopedAllocationCount::isAvailable()
{
#if TARNWELL_COUNT_ALLOCATIONS
    return true;
#else
    return false;
#endif
}
