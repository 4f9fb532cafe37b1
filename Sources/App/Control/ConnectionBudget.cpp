// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/ConnectionBudget.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fw {

ConnectionBudget::Share::~Share() { budget_->weights_.fetch_sub(weight_, std::memory_order_relaxed); }

std::size_t ConnectionBudget::Share::cap() const {
    const std::size_t total = budget_->total();
    const unsigned weights = std::max(1u, budget_->weights_.load(std::memory_order_relaxed));
    return total == 0 ? 0 : std::max<std::size_t>(1, total * weight_ / weights);
}

const std::shared_ptr<ConnectionBudget>& ConnectionBudget::shared() {
    static const auto budget = std::make_shared<ConnectionBudget>(openDescriptors());
    return budget;
}

std::shared_ptr<ConnectionBudget::Share> ConnectionBudget::join(const std::shared_ptr<ConnectionBudget>& budget,
                                                                unsigned weight) {
    budget->weights_.fetch_add(weight, std::memory_order_relaxed);
    return std::shared_ptr<Share>(new Share(budget, weight));
}

std::size_t ConnectionBudget::total() const {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur == RLIM_INFINITY) return maxConnections;
    const std::size_t soft = static_cast<std::size_t>(limit.rlim_cur);
    return soft > baseline_ ? std::min(maxConnections, (soft - baseline_) / 2) : 0;
}

std::size_t ConnectionBudget::openDescriptors() {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

std::uint64_t ConnectionBudget::raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    rlim_t wanted = limit.rlim_max;
    // An unlimited hard limit still stops at what the kernel lets one process open.
    std::uint64_t kernelMost = 0;
    if (std::ifstream("/proc/sys/fs/nr_open") >> kernelMost && kernelMost > 0)
        wanted = std::min<rlim_t>(wanted, static_cast<rlim_t>(kernelMost));
    if (wanted > limit.rlim_cur) {
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace fw
