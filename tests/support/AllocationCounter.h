#pragma once

#include <atomic>
#include <cstddef>

/** Counts heap allocations made by the current thread while a scope is open:
    operator new in all its forms and malloc, calloc, realloc, aligned_alloc,
    posix_memalign and memalign (on Windows: malloc, calloc, realloc and
    _aligned_malloc (the latter counted by the aligned operator new) as called from the program's own code and the libraries
    linked into it). Linked only into the real-time test binary. */
namespace allocations {
struct Scope
{
    Scope();
    ~Scope();
    std::size_t count() const;
};
} // namespace allocations
