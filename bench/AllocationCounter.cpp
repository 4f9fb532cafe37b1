// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AllocationCounter.hpp"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Replaces the global operator new and delete so that heap allocations can be counted. The forms
// of new defined here go through allocate(), which adds to one total shared by all threads, but
// only while the calling thread's own flag is on. The forms of delete pass the block to free(),
// which takes memory from both malloc and aligned_alloc.
std::atomic<std::uint64_t> allocations{0};
thread_local bool counting = false;

// Returns null when memory runs out; the caller then throws or passes the null on.
void* allocate(std::size_t size, std::size_t alignment = 0) {
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the throwing forms would take for a failure.
    if (size == 0) size = 1;
    // aligned_alloc is given a multiple of the alignment: 100 bytes at alignment 64 become 163 /
    // 64 * 64 = 128.
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    return p;
}

}  // namespace

namespace fw::bench::AllocationCounter {

void setCounting(bool on) noexcept {
    counting = on;
}
std::uint64_t count() noexcept {
    // Nothing here resets the total, so a stretch of code is measured by the difference between
    // two readings.
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace fw::bench::AllocationCounter

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = allocate(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    if (void* p = allocate(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
