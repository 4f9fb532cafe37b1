// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace fw::test {

/// Every processor this process may run on kept busy while it lives, as by the builds of other developers
/// beside a test run. The processors are counted from the process's affinity, not the machine's: on a
/// machine of eight run on two (taskset, a container's quota), eight spinners would starve the program
/// under test fourfold rather than keep two processors busy.
class CPULoad {
public:
    CPULoad() {
        for (unsigned i = 0; i < processors(); ++i)
            workers_.emplace_back([this] {
                volatile std::uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
            });
    }
    ~CPULoad() {
        stop_ = true;
        for (auto& worker : workers_) worker.join();
    }
    CPULoad(const CPULoad&) = delete;
    CPULoad& operator=(const CPULoad&) = delete;

    static unsigned processors() {
        cpu_set_t set;
        CPU_ZERO(&set);
        const int allowed = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
        return std::max(2u, allowed > 0 ? static_cast<unsigned>(allowed) : std::thread::hardware_concurrency());
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

}  // namespace fw::test
