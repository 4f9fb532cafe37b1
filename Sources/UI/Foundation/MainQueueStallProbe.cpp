// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Foundation/MainQueueStallProbe.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fmt/format.h>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/FileIO.hpp"

namespace fw {
namespace {

// Set by the signal handlers, read when a piece of work ends: a handler may only touch lock-free atomics.
std::atomic<bool> resetAsked{false};
std::atomic<bool> reportAsked{false};

// Deliveries of this length or longer get a log line; shorter ones go into the histogram only.
constexpr auto logged = std::chrono::milliseconds(4);

// The processor time this thread has used so far.
Duration threadProcessorTime() {
    // This clock stands still while the thread sleeps or waits for a processor, so the wall time
    // minus it is the time spent off the processor.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

// Times each outermost event delivery while a probe is attached. A nested event loop, such as a
// modal dialog's, counts as part of the event that opened it.
bool MainQueueStallProbe::Application::notify(QObject* receiver, QEvent* event) {
    if (!probe_ || depth_ > 0) return QApplication::notify(receiver, event);
    // Only the outermost delivery: events sent from inside it are part of its work.
    ++depth_;
    // Read before delivery: the receiver may be gone once its event is handled.
    struct Done {
        Application& app;
        const char* receiverClass;
        int eventType;
        MonoTime start = std::chrono::steady_clock::now();
        Duration processorStart = threadProcessorTime();
        // Runs when notify returns, after the receiver has handled the event. A delivery of 10 ms
        // that used 3 ms of processor time is recorded as 10 ms of work, 7 ms of it off the
        // processor.
        ~Done() {
            --app.depth_;
            // Checked again because the probe may have been destroyed during the delivery.
            if (!app.probe_) return;
            const Duration work = std::chrono::steady_clock::now() - start;
            app.probe_->record(work, work - (threadProcessorTime() - processorStart), receiverClass, eventType);
        }
    } done{*this, receiver ? receiver->metaObject()->className() : "", event ? int(event->type()) : 0};
    return QApplication::notify(receiver, event);
}

// Gives null when the variable is unset or empty, and deliveries then go untimed. Otherwise probe
// and application point at each other, so the application must outlive the probe, whose destructor
// clears the link.
std::unique_ptr<MainQueueStallProbe> MainQueueStallProbe::fromEnvironment(Application& application) {
    const char* report = std::getenv("FERROWAVE_STALL_PROBE");
    if (!report || !*report) return nullptr;
    auto probe = std::make_unique<MainQueueStallProbe>(report);
    probe->application_ = &application;
    application.probe_ = probe.get();
    return probe;
}

MainQueueStallProbe::MainQueueStallProbe(std::filesystem::path report) : report_(std::move(report)) {
    // The handlers only raise a flag, so a signal takes effect when the next timed delivery ends,
    // not while the loop is idle.
    std::signal(SIGUSR1, [](int) { resetAsked.store(true); });
    std::signal(SIGUSR2, [](int) { reportAsked.store(true); });
    FWLog::info(FWLog::Category::app, fmt::format("Hauptschleifen-Messung an, Bericht: {}", report_.string()));
}

MainQueueStallProbe::~MainQueueStallProbe() {
    if (application_) application_->probe_ = nullptr;
    std::signal(SIGUSR1, SIG_DFL);
    std::signal(SIGUSR2, SIG_DFL);
    // The last report is written even if no signal ever asked for one.
    writeReport();
}

void MainQueueStallProbe::record(Duration work, Duration offProcessor, const char* receiverClass, int eventType) {
    histogram_.add(work, offProcessor);
    const auto ms = [](Duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    if (work >= logged)
        FWLog::info(FWLog::Category::app,
                    fmt::format("Hauptschleife {:.1f} ms belegt, davon {:.1f} ms ohne Prozessor ({}, Ereignis {})",
                                ms(work), ms(std::max(offProcessor, Duration::zero())), receiverClass, eventType));
    // The exchange clears the flag, so several signals before this point count as one. The reset
    // comes first: if both were asked for, the report is empty, without even this delivery.
    if (resetAsked.exchange(false)) histogram_.reset();
    if (reportAsked.exchange(false)) writeReport();
}

void MainQueueStallProbe::writeReport() const {
    // A failed write is logged and goes no further, since the destructor calls this too and an
    // exception leaving it would end the program.
    try {
        FileIO::writeAtomically(report_, histogram_.json() + "\n");
    } catch (const FileError& error) {
        FWLog::error(FWLog::Category::app, fmt::format("Messbericht nicht geschrieben: {}", error.what()));
    }
}

}  // namespace fw
