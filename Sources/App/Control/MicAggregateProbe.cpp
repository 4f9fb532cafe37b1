// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/MicAggregateProbe.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "FerrowaveCore/Devices/AudioProcessLister.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "FerrowaveCore/Engine/InputBridge.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"

namespace fw::MicAggregateProbe {

namespace {

using FWLog::Category;

// Measures whether an aggregate device's I/O procedure gets called at all, for a fixed series of
// device make-ups, and logs one verdict for each. A run goes through the variants one after
// another on the calling thread, each with its own aggregate and counter, so a variant that cannot
// be built is logged and the next one still runs. The process taps are made once and shared by the
// later variants. A process-wide flag, owned through a movable slot, keeps background runs from
// overlapping.
constexpr const char* microphoneUID = "BuiltInMicrophoneDevice";
constexpr const char* probeName = "FW MicProbe";
constexpr Duration measuringTime = std::chrono::milliseconds(1500);
constexpr const char* tappedPrograms[] = {"com.spotify.client", "com.google.Chrome", "com.apple.Safari"};

/// Shared by the device's I/O thread, which counts, and the probe, which reads once.
struct CallCounter {
    std::mutex lock;
    long value = 0;
};

}  // namespace

void probe(const std::string& label, const std::vector<std::string>& inputUIDs, const std::vector<std::string>& tapUIDs,
           const std::optional<std::string>& clockUID, bool tapAutoStart, const std::function<void(Duration)>& wait) {
    // Declared outside the try block so that it lives to the end of the function: every return
    // destroys the aggregate, and on the normal path only after its procedure has been removed.
    std::unique_ptr<AggregateDevice> aggregate;
    try {
        aggregate = std::make_unique<AggregateDevice>(inputUIDs, std::vector<std::string>{}, tapUIDs, clockUID,
                                                      probeName, tapAutoStart);
    } catch (const std::exception& error) {
        FWLog::warn(Category::bridge, "mictest[" + label + "] Aggregat-Erstellung FEHLGESCHLAGEN: " + error.what());
        return;
    }
    // The block holds a share of its own, so the counter stays valid for as long as the block
    // exists.
    auto counter = std::make_shared<CallCounter>();
    AudioDeviceIOProcID procID{};
    const OSStatus created = HAL::createIOProcIDWithBlock(
        aggregate->deviceID(),
        [counter](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
                  const AudioTimeStamp*) {
            std::lock_guard guard(counter->lock);
            ++counter->value;
        },
        procID);
    if (created != 0 || !procID) {
        FWLog::warn(Category::bridge, "mictest[" + label + "] Audio-Callback ließ sich nicht anlegen (Status " +
                                          std::to_string(created) + ")");
        return;
    }
    // A failed start still waits, so its line shows the status and, normally, no calls.
    const OSStatus started = HAL::startDevice(aggregate->deviceID(), procID);
    wait(measuringTime);
    // Read while the device may still be running, hence the lock; it is released before the stop,
    // so a last callback cannot be held up by it.
    long calls = 0;
    {
        std::lock_guard guard(counter->lock);
        calls = counter->value;
    }
    HAL::stopDevice(aggregate->deviceID(), procID);
    HAL::destroyIOProcID(aggregate->deviceID(), procID);
    // A single call counts as running. The 1.5 s in the text is written out, so it has to change
    // together with measuringTime.
    FWLog::info(Category::bridge, "mictest[" + label + "] start=" + std::to_string(started) +
                                      " calls=" + std::to_string(calls) + " nach 1,5 s " +
                                      (calls > 0 ? "→ läuft" : "→ TOT"));
}

void run(const std::function<void(Duration)>& givenWait) {
    const std::function<void(Duration)> wait =
        givenWait ? givenWait : [](Duration span) { std::this_thread::sleep_for(span); };
    const std::string clock(InputBridge::clockMasterUID);
    probe("A mic+treiberClock", {microphoneUID}, {}, clock, true, wait);
    probe("B mic-solo", {microphoneUID}, {}, std::nullopt, true, wait);
    probe("C treiber-solo", {clock}, {}, std::nullopt, true, wait);

    // Lives until the function returns, so the taps outlast the variants that refer to them by
    // UID.
    std::vector<std::shared_ptr<ProcessTap>> taps;
    std::vector<std::string> tapUIDs;
    for (const char* program : tappedPrograms) {
        const auto processes = AudioProcessLister::processObjectIDs(program);
        if (processes.empty()) continue;
        try {
            taps.push_back(ProcessTap::make(processes));
            tapUIDs.push_back(taps.back()->tapUID());
        } catch (const std::exception&) {
            // A program that cannot be tapped only lowers the count.
        }
    }
    // With two of the three programs tapped, the label reads "D mic+clock+2taps"; with none, D
    // repeats the make-up of A.
    const std::string n = std::to_string(taps.size());
    probe("D mic+clock+" + n + "taps", {microphoneUID}, tapUIDs, clock, true, wait);
    probe("E clock+" + n + "taps", {}, tapUIDs, clock, true, wait);
    // Differs from D only in the auto-start flag; the clock is passed here too.
    probe("F mic+taps autoStart=aus", {microphoneUID}, tapUIDs, clock, false, wait);
    FWLog::info(Category::bridge, "mictest — fertig");
}

namespace {
std::atomic<bool> slotHeld{false};
}  // namespace

std::optional<RunSlot> RunSlot::take() {
    // Sets and tests in one step, so of two simultaneous callers only one sees false and gets the
    // slot.
    if (slotHeld.exchange(true)) return std::nullopt;
    return RunSlot();
}

RunSlot::~RunSlot() {
    // A moved-from slot no longer holds the flag, so its end does not release a run still going
    // on.
    if (held_) slotHeld.store(false);
}

void start(RunSlot slot) {
    std::thread([slot = std::move(slot)] { run(); }).detach();
}

}  // namespace fw::MicAggregateProbe
