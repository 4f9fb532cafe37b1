// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/Ducking/DuckCoordinator.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "CoreAudio/SimulatedHardware.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "Foundation/LogBackend.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"
#include "HardwareCallMeter.hpp"

// How the router's main-queue work grows with the patches: N running patches of S sources each (two
// thirds microphones on the voice chain, one third programs) and three outputs, every patch with
// devices and programs of its own (156 devices at 7 × 24), on the simulated
// hardware under virtual time, as the device store runs them with the real duck coordinator. Each
// figure is the median of five runs:
//   hotplug_calls, hotplug_own_us  the refresh after a microphone no patch uses is plugged in
//   hotplug_wall_ms                the same refresh's wall time, hardware-layer calls included
//   call_us                        one hardware-layer call's mean cost during that refresh
//   rebuild_calls, rebuild_own_us  starting one stopped patch
//   fader_own_us                   one source fader edit, with everything it sets off at once
//   memory_MB                      heap the store and its running patches hold, less what the simulated
//                                  devices keep of what they played
// "Own" is wall time less the time spent inside hardware-layer calls.

namespace fw {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr Duration kDeviceDebounce = 750ms;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/// One measured stretch of main-queue work.
struct Sample {
    double calls = 0;
    double wallUs = 0;
    double insideUs = 0;
    double ownUs() const { return wallUs - insideUs; }
};

class ScaleRig {
public:
    ScaleRig(int patches, int sources) {
        std::string pattern = (std::filesystem::temp_directory_path() / "ferrowave-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        home_ = pattern;
        setenv("FERROWAVE_HOME", home_.c_str(), 1);
        VirtualTime::activate();
        UserDefaults::standard().reopen(Paths::configuration() / "defaults.json");
        LogBackend::setSink([](auto, auto, auto, auto) {});

        hardware_.reset();
        hardware_.installDriver();
        // Every patch has microphones, programs and outputs of its own, so the device and process lists
        // grow with the patches.
        const int microphones = std::max(1, sources * 2 / 3);
        const int programs = sources - microphones;
        devices_.resize(static_cast<std::size_t>(patches));
        for (int i = 0; i < patches; ++i) {
            Devices& own = devices_[static_cast<std::size_t>(i)];
            for (int k = 0; k < 3; ++k) {
                SimulatedDeviceSpec output;
                output.uid = fmt::format("bench-out-{}-{}", i, k);
                output.name = fmt::format("Lautsprecher {}.{}", i + 1, k + 1);
                output.outputStreams = {2};
                output.outputVolume = SimulatedDeviceSpec::masterVolume(0.8f);
                output.bufferFrameSize = 256;
                hardware_.addDevice(output);
                own.outputs.push_back(output.uid);
            }
            for (int k = 0; k < microphones; ++k)
                own.microphones.push_back(addMicrophone(fmt::format("bench-mic-{}-{:02}", i, k)));
            for (int k = 0; k < programs; ++k) {
                SimulatedProcessSpec program;
                program.pid = 4000 + 100 * i + k;
                program.bundleID = fmt::format("org.example.patch{}.player{}", i, k);
                program.applicationBundleID = program.bundleID;
                program.localizedName = fmt::format("Player {}.{}", i + 1, k + 1);
                program.signal = SimulatedSignal::sine(300 + 50 * k, 0.2f);
                program.playing = true;
                hardware_.startProcess(program);
                own.programs.push_back(program.bundleID);
            }
        }
        hardware_.setDefaultOutputDevice(devices_.front().outputs.front());
        VirtualTime::advance(100ms);

        const std::size_t heapBefore = heapInUse();
        store_ = std::make_unique<DevicesStore>(DevicesStoreServices{
            GraphStoreServices{driver_, sounds_, airPlay_, editors_, monitors_, ducking_}, ducking_,
            HotkeyHookup::none(), ControlServers::none(), hardwareDSP_, lifecycle_});
        // The store starts with a patch of its own; it goes once the measured ones are in.
        std::vector<UUID> initial;
        for (const auto& patch : store_->devices()) initial.push_back(patch->id());
        for (const Devices& own : devices_) {
            store_->addDevice();
            GraphStore& patch = *store_->devices().back();
            patches_.push_back(&patch);
            for (const auto& uid : own.outputs) patch.addSink(uid);
            patch.addVoiceChain();
            const UUID chain = patch.chains().back().id;
            for (const auto& uid : own.microphones) {
                patch.addSource(uid);
                patch.setSourceChain(uid, chain);
            }
            for (const auto& uid : own.programs) patch.addAppSource(uid, uid);
        }
        for (const UUID& id : initial) store_->remove(id);
        // Units load, the driver publishes the patches' devices, then every patch starts.
        VirtualTime::advance(3s);
        for (GraphStore* patch : patches_) {
            store_->start(patch->id());
            VirtualTime::advance(100ms);
        }
        VirtualTime::advance(2s);
        memoryMB_ = static_cast<double>(heapInUse() - heapBefore - hardware_.keptOutputBytes()) / 1e6;
    }

    ~ScaleRig() {
        store_.reset();
        VirtualTime::advance(1s);
        hardware_.reset();
        VirtualTime::deactivate();
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
        unsetenv("FERROWAVE_HOME");
    }

    bool allRunning() const {
        return store_->devices().size() == patches_.size() &&
               std::all_of(patches_.begin(), patches_.end(), [](const GraphStore* patch) { return patch->isRunning(); });
    }

    /// The refresh after a microphone no patch uses is plugged in: timed over the instant its debounce
    /// falls due, so that no device cycle runs inside the measurement.
    Sample hotPlug() {
        addMicrophone("bench-plugged");
        VirtualTime::runPending();
        VirtualTime::advance(kDeviceDebounce - Duration(1));
        const Sample sample = measure([] { VirtualTime::advance(Duration(1)); });
        hardware_.removeDevice("bench-plugged");
        VirtualTime::runPending();
        VirtualTime::advance(kDeviceDebounce + 100ms);
        return sample;
    }

    /// Starting the first patch from stopped: the whole build of its engine, without the old one's fade.
    Sample rebuild() {
        GraphStore& patch = *patches_.front();
        store_->stop(patch.id());
        VirtualTime::advance(500ms);
        const Sample sample = measure([&] { store_->start(patch.id()); });
        restarted_ = restarted_ && patch.isRunning();
        VirtualTime::advance(500ms);
        return sample;
    }

    /// One fader edit of a microphone of the first patch, averaged over a burst of edits.
    Sample faderEdit() {
        GraphStore& patch = *patches_.front();
        constexpr int kEdits = 200;
        Sample sample = measure([&] {
            for (int i = 0; i < kEdits; ++i) patch.setSourceGain(devices_.front().microphones.front(), i % 2 ? 0.5f : 0.6f);
        });
        VirtualTime::advance(1s);
        sample.calls /= kEdits;
        sample.wallUs /= kEdits;
        sample.insideUs /= kEdits;
        return sample;
    }

    double memoryMB() const { return memoryMB_; }
    /// Whether every rebuild measured left its patch running.
    bool restarted() const { return restarted_; }

private:
    std::string addMicrophone(std::string uid) {
        SimulatedDeviceSpec microphone;
        microphone.uid = uid;
        microphone.name = "USB Mikrofon " + uid;
        microphone.transport = HALTransport::usb;
        microphone.inputStreams = {1};
        microphone.inputVolume = SimulatedDeviceSpec::masterVolume(0.7f);
        microphone.inputMute = SimulatedControl{0.0f};
        microphone.bufferFrameSize = 256;
        hardware_.addDevice(microphone);
        hardware_.setInputSignal(uid, SimulatedSignal::sine(220, 0.3f));
        return uid;
    }

    Sample measure(const std::function<void()>& work) {
        meter_.reset();
        const auto began = Clock::now();
        work();
        const auto wall = Clock::now() - began;
        return Sample{.calls = static_cast<double>(meter_.calls()),
                      .wallUs = std::chrono::duration<double, std::micro>(wall).count(),
                      .insideUs = std::chrono::duration<double, std::micro>(meter_.inside()).count()};
    }

    std::filesystem::path home_;
    SimulatedHardware& hardware_ = SimulatedHardware::shared();
    bench::HardwareCallMeter meter_;
    /// What one patch plays from and to.
    struct Devices {
        std::vector<std::string> outputs, microphones, programs;
    };
    std::vector<Devices> devices_;
    test::FakeDriverInstall driver_;
    test::RecordingSoundFeedback sounds_;
    test::FakeAirPlayDiscovery airPlay_;
    test::RecordingEditors editors_;
    test::FakeMonitorVolume monitors_;
    test::RecordingHardwareDSP hardwareDSP_;
    test::RecordingLifecycle lifecycle_;
    DuckCoordinator ducking_{DuckBus::shared()};
    std::unique_ptr<DevicesStore> store_;
    std::vector<GraphStore*> patches_;  // the measured patches, the store's own
    double memoryMB_ = 0;
    bool restarted_ = true;
};

void BM_PatchScale(benchmark::State& state) {
    const int patches = static_cast<int>(state.range(0));
    const int sources = static_cast<int>(state.range(1));
    for (auto _ : state) {
        ScaleRig rig(patches, sources);
        if (!rig.allRunning()) {
            state.SkipWithError("not every patch is running");
            return;
        }
        std::vector<double> plugCalls, plugOwn, plugWall, callCost, rebuildCalls, rebuildOwn, faderOwn;
        for (int run = 0; run < kRuns; ++run) {
            const Sample plug = rig.hotPlug();
            plugCalls.push_back(plug.calls);
            plugOwn.push_back(plug.ownUs());
            plugWall.push_back(plug.wallUs / 1000);
            callCost.push_back(plug.calls > 0 ? plug.insideUs / plug.calls : 0);
            const Sample build = rig.rebuild();
            rebuildCalls.push_back(build.calls);
            rebuildOwn.push_back(build.ownUs());
            faderOwn.push_back(rig.faderEdit().ownUs());
        }
        if (!rig.restarted()) {
            state.SkipWithError("a rebuild left its patch stopped");
            return;
        }
        state.counters["hotplug_calls"] = median(plugCalls);
        state.counters["hotplug_own_us"] = median(plugOwn);
        state.counters["hotplug_wall_ms"] = median(plugWall);
        state.counters["call_us"] = median(callCost);
        state.counters["rebuild_calls"] = median(rebuildCalls);
        state.counters["rebuild_own_us"] = median(rebuildOwn);
        state.counters["fader_own_us"] = median(faderOwn);
        state.counters["memory_MB"] = rig.memoryMB();
    }
}
BENCHMARK(BM_PatchScale)
    ->ArgNames({"patches", "sources"})
    ->ArgsProduct({{1, 7}, {3, 24}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fw
