// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/SaveQueue.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

struct Finishers {
    std::mutex mutex;
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::function<void()>> all;
};

// Never destroyed: a store that lives until the static objects end still unregisters.
Finishers& finishers() {
    static auto* registered = new Finishers;
    return *registered;
}

// Set before the finishers take what is held: an edit held before it was seen unset is in what they write.
std::atomic<bool> finishing{false};

}  // namespace

DispatchQueue& SaveQueue::shared() {
    static DispatchQueue queue("design.kelvane.ferrowave.save");
    return queue;
}

void SaveQueue::finishPending() {
    finishing.store(true);
    shared().asyncAndWait([] {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(finishers().mutex);
            for (const auto& [id, finish] : finishers().all) due.push_back(finish);
        }
        for (const auto& finish : due) finish();
    });
}

bool SaveQueue::isFinishing() noexcept { return finishing.load(); }

void SaveQueue::resetFinishing() noexcept { finishing.store(false); }

Subscription SaveQueue::whenFinishing(std::function<void()> finish) {
    Finishers& registry = finishers();
    std::lock_guard lock(registry.mutex);
    const std::uint64_t id = registry.next++;
    registry.all.emplace(id, std::move(finish));
    return Subscription([id] {
        std::lock_guard lock(finishers().mutex);
        finishers().all.erase(id);
    });
}

}  // namespace fw
