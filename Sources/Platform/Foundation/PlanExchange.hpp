// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace fw {

/// Hands an immutable plan (what a render cycle works from) from the main queue to one real-time thread
/// by swap. The main queue publishes a new plan whole; the real-time thread takes whichever plan is
/// current at the top of each cycle and keeps it for that cycle; the replaced plan is freed by the
/// publisher once no cycle can still be using it, never on the real-time thread. The real-time side
/// neither locks nor waits; the publisher waits at most for the cycle in progress.
template <typename Plan>
class PlanExchange {
public:
    /// The real-time thread's hold on the current plan for one cycle.
    class Cycle {
    public:
        explicit Cycle(PlanExchange& exchange) noexcept : exchange_(exchange) {
            // Announce the cycle before looking at the plan: a publisher that saw no cycle in progress
            // knows that every later cycle sees its plan.
            exchange_.cycles_.fetch_add(1, std::memory_order_seq_cst);
            plan_ = exchange_.published_.load(std::memory_order_seq_cst);
        }
        ~Cycle() { exchange_.cycles_.fetch_add(1, std::memory_order_release); }
        Cycle(const Cycle&) = delete;
        Cycle& operator=(const Cycle&) = delete;

        /// The plan of this cycle, or null before the first publish.
        const Plan* plan() const noexcept { return plan_; }

    private:
        PlanExchange& exchange_;
        const Plan* plan_ = nullptr;
    };

    PlanExchange() = default;
    PlanExchange(const PlanExchange&) = delete;
    PlanExchange& operator=(const PlanExchange&) = delete;

    /// Makes `plan` the one every later cycle takes, waits until a cycle still holding the previous plan
    /// has finished (never when none runs, so never under virtual time), then frees the previous plan.
    /// Thread: main queue.
    void publish(std::unique_ptr<const Plan> plan) {
        std::unique_ptr<const Plan> retired = std::move(owned_);
        owned_ = std::move(plan);
        published_.store(owned_.get(), std::memory_order_seq_cst);
        const std::uint64_t seen = cycles_.load(std::memory_order_seq_cst);
        if (seen % 2 == 1)
            for (unsigned spins = 0; cycles_.load(std::memory_order_acquire) == seen; ++spins)
                if (spins > 64) std::this_thread::yield();
        // Swap, don't free on the real-time thread: the retired plan goes here.
        retired.reset();
    }

    /// The plan published last, or null. Thread: main queue.
    const Plan* current() const noexcept { return owned_.get(); }

    /// Takes the current plan for one cycle. Thread: the real-time thread. Must not: allocate, log,
    /// throw, wait.
    Cycle beginCycle() noexcept { return Cycle(*this); }

private:
    std::unique_ptr<const Plan> owned_;  // the publisher's
    std::atomic<const Plan*> published_{nullptr};
    /// Odd while a cycle runs: incremented when one begins and when it ends.
    std::atomic<std::uint64_t> cycles_{0};
};

}  // namespace fw
