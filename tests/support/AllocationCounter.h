#pragma once

#include <atomic>
#include <cstddef>

/** Counts heap allocations made by the current thread while a scope is open:
    operator new in all its forms and malloc, calloc, realloc, aligned_alloc,
    posix_memalign and memalign. Linked only into the real-time test binary. */
namespace allocations {
struct Scope
{
    Scope();
    ~Scope();
    std::size_t count() const;
};
} // namespace allocations
