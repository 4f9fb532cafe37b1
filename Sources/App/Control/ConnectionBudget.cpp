// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/ConnectionBudget.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

namespace fw {

// Splits half of the descriptors left free among the servers by weight. Joining adds a share's
// weight to one atomic sum and this destructor takes it back, so the cap of the remaining shares
// moves as servers come and go. Nothing is cached: a cap is worked out from the current sum and a
// fresh reading of the process limit.
ConnectionBudget::Share::~Share() { budget_->weights_.fetch_sub(weight_, std::memory_order_relaxed); }

std::size_t ConnectionBudget::Share::cap() const {
    const std::size_t total = budget_->total();
    const unsigned weights = std::max(1u, budget_->weights_.load(std::memory_order_relaxed));
    // With a total of 500 and weights 3 and 1 the caps are 375 and 125. A quotient rounded down to
    // 0 is lifted to 1, and the floor on the sum keeps the division from dividing by zero.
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
    // A limit of 1024 over a baseline of 24 gives 500. The comparison comes first because the
    // unsigned subtraction would wrap for a limit below the baseline.
    return soft > baseline_ ? std::min(maxConnections, (soft - baseline_) / 2) : 0;
}

std::size_t ConnectionBudget::openDescriptors() {
    std::error_code error;
    std::size_t count = 0;
    // The error_code overloads keep a failed listing from throwing; a directory that cannot be
    // opened counts as 0.
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

}  // namespace fw
