// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QObject>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "UI/Foundation/StallHistogram.hpp"

namespace fw {

/// Measures how long each turn of the GUI thread's event loop takes — main-queue tasks, events and
/// painting alike, from the loop waking to it going back to wait — for the stall benchmark.
/// Switched on by FERROWAVE_STALL_PROBE=<report file>: each turn of 4 ms or more is logged, SIGUSR1
/// starts the counts afresh, SIGUSR2 writes the report (StallHistogram::json) at once, and the report
/// is written again when the probe goes.
/// Thread: GUI thread.
class MainQueueStallProbe final : public QObject {
public:
    /// The probe the environment asks for, or none.
    static std::unique_ptr<MainQueueStallProbe> fromEnvironment();

    explicit MainQueueStallProbe(std::filesystem::path report);
    ~MainQueueStallProbe() override;

    const StallHistogram& histogram() const noexcept { return histogram_; }

private:
    void awake();
    void aboutToBlock();
    void close(std::chrono::steady_clock::time_point now);
    void writeReport() const;

    std::filesystem::path report_;
    StallHistogram histogram_;
    std::optional<std::chrono::steady_clock::time_point> turnStart_;
};

}  // namespace fw
