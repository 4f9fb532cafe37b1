// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Support/AllocationCounter.hpp"

#include <cerrno>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FW_COUNT_ALLOCATIONS 0
#else
#define FW_COUNT_ALLOCATIONS 1
#endif

namespace {
thread_local int armed = 0;
thread_local std::size_t allocations = 0;
}  // namespace

#if FW_COUNT_ALLOCATIONS
// The test executable's own allocator entry points take precedence over the C library's for the whole
// process; they count and pass the call on to the library's implementation.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) {
    allocations += armed;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    allocations += armed;
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    allocations += armed;
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    allocations += armed;
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    allocations += armed;
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    allocations += armed;
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer) return ENOMEM;
    *result = pointer;
    return 0;
}
}
#endif

namespace fw::test {

AllocationCounter::AllocationCounter() noexcept : start_(allocations) { ++armed; }

AllocationCounter::~AllocationCounter() { --armed; }

std::size_t AllocationCounter::count() const noexcept { return allocations - start_; }

bool AllocationCounter::supported() noexcept { return FW_COUNT_ALLOCATIONS != 0; }

}  // namespace fw::test
