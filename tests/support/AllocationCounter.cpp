#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#endif

#if ! defined(_WIN32)
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}
#endif

namespace {
#if defined(_WIN32)
// MinGW's thread_local is emulated and allocates with malloc on a thread's
// first use, which would come back here: the count lives in a Windows TLS slot
// instead, 0 while not counting and n + 1 with n allocations seen.
std::atomic<unsigned long> slot { TLS_OUT_OF_INDEXES };

std::uintptr_t slotValue() { return reinterpret_cast<std::uintptr_t> (TlsGetValue (slot.load())); }
void setSlotValue (std::uintptr_t value) { TlsSetValue (slot.load(), reinterpret_cast<void*> (value)); }

inline void note()
{
    if (slot.load (std::memory_order_relaxed) == TLS_OUT_OF_INDEXES)
        return;
    const auto error = GetLastError(); // (TlsGetValue clears it; an allocation must not)
    if (const auto value = slotValue())
        setSlotValue (value + 1);
    SetLastError (error);
}

void startCounting()
{
    if (slot.load() == TLS_OUT_OF_INDEXES)
        slot = TlsAlloc();
    setSlotValue (1);
}

void stopCounting() { setSlotValue (0); }

std::size_t countedSoFar()
{
    const auto value = slotValue();
    return value == 0 ? 0 : value - 1;
}
#else
thread_local bool counting = false;
thread_local std::size_t counted = 0;

inline void note()
{
    if (counting)
        ++counted;
}

void startCounting()
{
    counted = 0;
    counting = true;
}

void stopCounting() { counting = false; }

std::size_t countedSoFar() { return counted; }
#endif
} // namespace

namespace allocations {
Scope::Scope() { startCounting(); }

Scope::~Scope() { stopCounting(); }

std::size_t Scope::count() const { return countedSoFar(); }
} // namespace allocations

#if defined(_WIN32)
// The C runtime is a DLL that cannot be replaced in part: the test program is
// linked with --wrap for these (tests/CMakeLists.txt), so every call to them
// from code linked into it, the C++ library's operator new included, comes
// here first. The runtime's calls to itself are not seen.
extern "C"
{
    void* __real_malloc (std::size_t);
    void* __real_calloc (std::size_t, std::size_t);
    void* __real_realloc (void*, std::size_t);

    void* __wrap_malloc (std::size_t size)
    {
        note();
        return __real_malloc (size);
    }

    void* __wrap_calloc (std::size_t count, std::size_t size)
    {
        note();
        return __real_calloc (count, size);
    }

    void* __wrap_realloc (void* pointer, std::size_t size)
    {
        note();
        return __real_realloc (pointer, size);
    }
}

namespace {
// (_aligned_malloc is imported from the runtime by address, which --wrap does not reach)
void* alignedAllocate (std::size_t size, std::size_t alignment)
{
    note();
    return _aligned_malloc (size, alignment);
}
void alignedFree (void* pointer) { _aligned_free (pointer); }
} // namespace
#else
// The malloc family, forwarded to the C library's own entry points.
extern "C"
{
    void* malloc (std::size_t size)
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        note();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size)
    {
        note();
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        note();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* pointer) { __libc_free (pointer); }
}

namespace {
void* alignedAllocate (std::size_t size, std::size_t alignment)
{
    void* p = nullptr;
    return posix_memalign (&p, alignment, size) == 0 ? p : nullptr;
}
void alignedFree (void* pointer) { free (pointer); }
} // namespace
#endif

void* operator new (std::size_t size)
{
    if (auto* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = alignedAllocate (size == 0 ? 1 : size, std::max ((std::size_t) alignment, sizeof (void*))))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { alignedFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { alignedFree (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { alignedFree (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { alignedFree (p); }
