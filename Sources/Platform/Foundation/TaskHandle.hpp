// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace fw {

using Task = std::function<void()>;

/// A handle to scheduled work. Copies share one cancellation flag; cancelling work that has not started
/// means it never runs. A default-constructed handle refers to nothing.
/// Thread: any.
class TaskHandle {
public:
    TaskHandle() = default;

    static TaskHandle make() { return TaskHandle(std::make_shared<std::atomic<bool>>(false)); }

    void cancel() const noexcept {
        if (flag_) flag_->store(true, std::memory_order_release);
    }
    bool isCancelled() const noexcept { return flag_ && flag_->load(std::memory_order_acquire); }
    bool isValid() const noexcept { return flag_ != nullptr; }

private:
    explicit TaskHandle(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace fw
