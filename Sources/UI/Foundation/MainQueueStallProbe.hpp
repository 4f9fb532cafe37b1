// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QApplication>
#include <filesystem>
#include <memory>

#include "UI/Foundation/StallHistogram.hpp"

namespace fw {

/// Measures how long each piece of work the GUI thread's event loop hands out takes — a main-queue
/// drain, a timer, an input event, a paint — and how much of it the thread spent off the processor
/// (waiting, or not scheduled), for the stall benchmark. Switched on by
/// FERROWAVE_STALL_PROBE=<report file>: each piece of 4 ms or more is logged, SIGUSR1 starts the counts
/// afresh, SIGUSR2 writes the report (StallHistogram::json) once the piece in hand ends, and the report
/// is written again when the probe goes. The program's application object times the deliveries.
/// Thread: GUI thread.
class MainQueueStallProbe {
public:
    /// The application object of the program: QApplication, timing each outermost event delivery
    /// while a probe is attached.
    class Application final : public QApplication {
    public:
        Application(int& argc, char** argv) : QApplication(argc, argv) {}
        bool notify(QObject* receiver, QEvent* event) override;

    private:
        friend class MainQueueStallProbe;
        MainQueueStallProbe* probe_ = nullptr;
        int depth_ = 0;
    };

    /// The probe the environment asks for, attached to `application` for its life, or none.
    static std::unique_ptr<MainQueueStallProbe> fromEnvironment(Application& application);

    explicit MainQueueStallProbe(std::filesystem::path report);
    ~MainQueueStallProbe();
    MainQueueStallProbe(const MainQueueStallProbe&) = delete;
    MainQueueStallProbe& operator=(const MainQueueStallProbe&) = delete;

    const StallHistogram& histogram() const noexcept { return histogram_; }
    /// One piece of work done, `offProcessor` of it without the thread running, delivered to an object
    /// of class `receiverClass` as an event of `eventType` (named in the log line when it is long).
    /// Writes the report or starts afresh when a signal asked for it.
    void record(Duration work, Duration offProcessor = Duration::zero(), const char* receiverClass = "",
                int eventType = 0);

private:
    void writeReport() const;

    Application* application_ = nullptr;
    std::filesystem::path report_;
    StallHistogram histogram_;
};

}  // namespace fw
