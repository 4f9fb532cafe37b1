// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "RealtimeProbe.hpp"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// The benchmark executable's own operator new: it counts every allocation made inside a real-time
// scope, on any thread, and is otherwise plain malloc.

namespace {

std::atomic<std::uint64_t> realtimeAllocations{0};

void* allocate(std::size_t size, std::size_t alignment = 0) {
    if (fw::RealtimeScope::isActive()) realtimeAllocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    void* memory = alignment > alignof(std::max_align_t)
                       ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                       : std::malloc(size);
    if (!memory) throw std::bad_alloc();
    return memory;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

namespace fw::bench {

RealtimeProbe::RealtimeProbe(Timing timing) : allocationsBefore_(realtimeAllocations.load()) {
    if (timing == Timing::on) RealtimeScope::setWatcher(this);
}

RealtimeProbe::~RealtimeProbe() { RealtimeScope::setWatcher(nullptr); }

std::uint64_t RealtimeProbe::allocationsInside() const noexcept {
    return realtimeAllocations.load() - allocationsBefore_;
}

}  // namespace fw::bench
