// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Foundation/MainQueueStallProbe.hpp"

#include <QAbstractEventDispatcher>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fmt/format.h>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/FileIO.hpp"

namespace fw {
namespace {

// Set by the signal handlers, read when a turn ends: a handler may only touch lock-free atomics.
std::atomic<bool> resetAsked{false};
std::atomic<bool> reportAsked{false};

constexpr auto logged = std::chrono::milliseconds(4);

}  // namespace

std::unique_ptr<MainQueueStallProbe> MainQueueStallProbe::fromEnvironment() {
    const char* report = std::getenv("FERROWAVE_STALL_PROBE");
    if (!report || !*report) return nullptr;
    return std::make_unique<MainQueueStallProbe>(report);
}

MainQueueStallProbe::MainQueueStallProbe(std::filesystem::path report) : report_(std::move(report)) {
    std::signal(SIGUSR1, [](int) { resetAsked.store(true); });
    std::signal(SIGUSR2, [](int) { reportAsked.store(true); });
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { awake(); });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { aboutToBlock(); });
    }
    FWLog::info(FWLog::Category::app, fmt::format("Hauptschleifen-Messung an, Bericht: {}", report_.string()));
}

MainQueueStallProbe::~MainQueueStallProbe() {
    std::signal(SIGUSR1, SIG_DFL);
    std::signal(SIGUSR2, SIG_DFL);
    writeReport();
}

void MainQueueStallProbe::awake() {
    const auto now = std::chrono::steady_clock::now();
    // A loop that found more work without waiting wakes again: the previous turn ends here.
    if (turnStart_) close(now);
    turnStart_ = now;
}

void MainQueueStallProbe::aboutToBlock() {
    if (turnStart_) close(std::chrono::steady_clock::now());
    turnStart_.reset();
    // Outside any measured turn, so that writing the report is not counted as a stall.
    if (resetAsked.exchange(false)) histogram_.reset();
    if (reportAsked.exchange(false)) writeReport();
}

void MainQueueStallProbe::close(std::chrono::steady_clock::time_point now) {
    const Duration turn = now - *turnStart_;
    histogram_.add(turn);
    if (turn >= logged)
        FWLog::info(FWLog::Category::app,
                    fmt::format("Hauptschleife {:.1f} ms belegt", std::chrono::duration<double, std::milli>(turn).count()));
}

void MainQueueStallProbe::writeReport() const {
    try {
        FileIO::writeAtomically(report_, histogram_.json() + "\n");
    } catch (const FileError& error) {
        FWLog::error(FWLog::Category::app, fmt::format("Messbericht nicht geschrieben: {}", error.what()));
    }
}

}  // namespace fw
