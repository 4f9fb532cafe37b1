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

#include <QCoreApplication>

#include "App/Control/ControlServer.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "App/Ducking/DuckCoordinator.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "CoreAudio/SimulatedHardware.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/LogBackend.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"
#include "HardwareCallMeter.hpp"
#include "OffscreenPaint.hpp"
#include "UI/MenuBar/AirPlayReceivers.hpp"
#include "UI/MenuBar/MenuBarPanel.hpp"
#include "UI/Sidebar/DeviceListSidebar.hpp"
#include "UI/Windows/MenuBarPresence.hpp"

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
//
// BM_PatchStart: how the start and one edit grow with the stored patches. devices.json holds N copies of
// the default patch (stopped, each under a name and id of its own); every figure is wall time:
//   load_ms     the device store made from the file: read, decoded, mended, a store per patch, the first
//               sync of the driver's list
//   ready_ms    every patch's first reading of the devices and programs, and what follows within 3 s
//   api_ms      the control API's first state answer: the snapshot of every patch, written
//   sidebar_ms  the sidebar with a row per patch, shown and laid out
//   panel_ms    the menu-bar panel opened with a row per patch, laid out
//   edit_ms     one fader edit through the control API (its answer holds the state written anew), with
//               the sidebar and the panel open, and what it sets off within 2 s: the save (snapshot and
//               encoding), the driver's list, the views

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

/// A data folder of its own under virtual time, with the simulated hardware and its driver installed;
/// all of it gone again with the rig.
class BenchHome {
public:
    BenchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ferrowave-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        home_ = pattern;
        setenv("FERROWAVE_HOME", home_.c_str(), 1);
        VirtualTime::activate();
        UserDefaults::standard().reopen(Paths::configuration() / "defaults.json");
        LogBackend::setSink([](auto, auto, auto, auto) {});
        hardware_.reset();
        hardware_.installDriver();
    }
    ~BenchHome() {
        VirtualTime::advance(1s);
        hardware_.reset();
        VirtualTime::deactivate();
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
        unsetenv("FERROWAVE_HOME");
    }

    SimulatedHardware& hardware() { return hardware_; }

private:
    std::filesystem::path home_;
    SimulatedHardware& hardware_ = SimulatedHardware::shared();
};

/// What the device store uses of the program besides the hardware: the tests' recording stand-ins and
/// the real duck coordinator.
struct StoreServices {
    test::FakeDriverInstall driver;
    test::RecordingSoundFeedback sounds;
    test::FakeAirPlayDiscovery airPlay;
    test::RecordingEditors editors;
    test::FakeMonitorVolume monitors;
    test::RecordingHardwareDSP hardwareDSP;
    test::RecordingLifecycle lifecycle;
    DuckCoordinator ducking{DuckBus::shared()};

    DevicesStoreServices of() {
        return DevicesStoreServices{GraphStoreServices{driver, sounds, airPlay, editors, monitors, ducking}, ducking,
                                    HotkeyHookup::none(), ControlServers::none(), hardwareDSP, lifecycle};
    }
};

class ScaleRig {
public:
    ScaleRig(int patches, int sources) {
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
        store_ = std::make_unique<DevicesStore>(services_.of());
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

    ~ScaleRig() { store_.reset(); }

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

    BenchHome home_;
    SimulatedHardware& hardware_ = home_.hardware();
    bench::HardwareCallMeter meter_;
    /// What one patch plays from and to.
    struct Devices {
        std::vector<std::string> outputs, microphones, programs;
    };
    std::vector<Devices> devices_;
    StoreServices services_;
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

double millisecondsOf(const std::function<void()>& work) {
    const auto began = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

/// Delivers Qt's pending events and runs the main queue's due work, as a turn of the program's event
/// loop does.
void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    VirtualTime::runPending();
}

/// Turns until neither has any work left.
void settle() {
    for (int round = 0; round < 6; ++round) turn();
}

/// Every patch has its row: views make the rows of many patches over several turns.
template <typename Row>
bool allMade(const std::vector<Row*>& rows) {
    return std::find(rows.begin(), rows.end(), nullptr) == rows.end();
}

/// The program's start from a stored file of many patches, layer by layer, then one edit.
class StartRig {
public:
    explicit StartRig(int patches) {
        bench::offscreenApplication();
        writePatches(patches);
    }

    ~StartRig() {
        MenuBarPresence::shared().setOpen(false);
        panel_.reset();
        sidebar_.reset();
        settle();
        server_.reset();
        store_.reset();
    }

    double load() {
        return millisecondsOf([&] { store_ = std::make_unique<DevicesStore>(services_.of()); });
    }

    double ready() {
        return millisecondsOf([&] {
            store_->requestMicAndRefreshAll();
            VirtualTime::advance(3s);
        });
    }

    double firstAnswer() {
        server_ = std::make_unique<ControlServer>(*store_, ControlServer::Options{.listen = false});
        return millisecondsOf([&] { answerBytes_ = ControlServer::encodedJSON(200, server_->state()).bytes(true).size(); });
    }

    double sidebar() {
        return millisecondsOf([&] {
            sidebar_ = std::make_unique<DeviceListSidebar>(*store_, [] {});
            sidebar_->resize(260, 900);
            sidebar_->show();
            // Rows of many patches are made over several turns, and laid out after the last.
            sidebarLongestTurn_ = 0;
            for (int quiet = 0; quiet < 6 || !allMade(sidebar_->rows()); ++quiet)
                sidebarLongestTurn_ = std::max(sidebarLongestTurn_, millisecondsOf(turn));
        });
    }
    double sidebarLongestTurn() const { return sidebarLongestTurn_; }

    /// Opening the panel until the rows in view show; the longest turn of it is kept.
    double panel() {
        return millisecondsOf([&] {
            panel_ = std::make_unique<MenuBarPanel>([this]() -> DevicesStore& { return *store_; },
                                                    MenuBarPresence::shared(), AirPlayReceivers::shared(),
                                                    MenuBarPanel::Actions{});
            panel_->setAvailableHeight(1080);  // a full-HD screen's
            panelLongestTurn_ = millisecondsOf([&] {
                MenuBarPresence::shared().setOpen(true);
                panel_->show();
            });
            do panelLongestTurn_ = std::max(panelLongestTurn_, millisecondsOf(turn));
            while (!panelComplete());
        });
    }
    double panelLongestTurn() const { return panelLongestTurn_; }

    /// A fader of the last patch moved through the control API, and what follows within 2 s.
    double edit() {
        GraphStore& patch = *store_->devices().back();
        const std::string source = patch.sources().front().uid;
        ControlCommandRequest command{.requestId = "1",
                                      .command = "source.setGain",
                                      .target = {.patchId = patch.id(), .sourceId = source},
                                      .value = ControlCommandValue(++edits_ % 2 ? 0.5 : 0.6)};
        return millisecondsOf([&] {
            server_->execute(command, *store_);
            const ControlSuccessResponse answer{.revision = store_->controlRevision(), .state = server_->state()};
            answerBytes_ = ControlServer::encodedJSON(200, answer).bytes(true).size();
            for (int step = 0; step < 20; ++step) {
                VirtualTime::advance(100ms);
                settle();
            }
        });
    }

    /// The panel shows the rows in view: it makes the others as they come near it.
    bool panelComplete() const {
        const auto& rows = panel_->patchRows();
        return rows.size() == store_->devices().size() && (rows.empty() || rows.front());
    }

    bool complete(int patches) const {
        return store_ && store_->devices().size() == static_cast<std::size_t>(patches) && sidebar_ &&
               sidebar_->rows().size() == store_->devices().size() && allMade(sidebar_->rows()) && panel_ &&
               panelComplete() && answerBytes_ > 0;
    }
    double fileMB() const { return fileMB_; }

private:
    /// N copies of the default patch on a desk with a USB microphone and speakers, each with an id, a
    /// name and a virtual device of its own, as devices.json.
    void writePatches(int patches) {
        SimulatedDeviceSpec microphone;
        microphone.uid = "bench-usb-mic";
        microphone.name = "USB Mikrofon";
        microphone.transport = HALTransport::usb;
        microphone.inputStreams = {1};
        home_.hardware().addDevice(microphone);
        SimulatedDeviceSpec speakers;
        speakers.uid = "bench-speakers";
        speakers.name = "Lautsprecher";
        speakers.outputStreams = {2};
        home_.hardware().addDevice(speakers);
        home_.hardware().setDefaultOutputDevice(speakers.uid);
        VirtualTime::advance(100ms);
        PatchConfig model;
        {
            DevicesStore first(services_.of());
            first.requestMicAndRefreshAll();
            VirtualTime::advance(3s);
            model = first.devices().front()->snapshot();
        }
        model.running = false;
        const std::string ownDevice = "FW-" + model.id.uuidString();
        std::vector<PatchConfig> configs;
        for (int i = 0; i < patches; ++i) {
            PatchConfig config = model;
            config.id = UUID::random();
            config.name = fmt::format("Gerät {}", i + 1);
            for (auto& sink : config.sinks)
                if (sink.uid == ownDevice) sink.uid = "FW-" + config.id.uuidString();
            for (auto& route : config.routes)
                if (route.toUID == ownDevice) route.toUID = "FW-" + config.id.uuidString();
            configs.push_back(std::move(config));
        }
        const std::string text = JsonCoding::encode(configs).dump();
        fileMB_ = static_cast<double>(text.size()) / 1e6;
        FileIO::writeAtomically(Paths::applicationSupport() / DevicesStore::fileName, text);
    }

    BenchHome home_;
    StoreServices services_;
    std::unique_ptr<DevicesStore> store_;
    std::unique_ptr<ControlServer> server_;
    std::unique_ptr<DeviceListSidebar> sidebar_;
    std::unique_ptr<MenuBarPanel> panel_;
    std::size_t answerBytes_ = 0;
    double sidebarLongestTurn_ = 0;
    double panelLongestTurn_ = 0;
    int edits_ = 0;
    double fileMB_ = 0;
};

void BM_PatchStart(benchmark::State& state) {
    const int patches = static_cast<int>(state.range(0));
    for (auto _ : state) {
        StartRig rig(patches);
        state.counters["file_MB"] = rig.fileMB();
        state.counters["load_ms"] = rig.load();
        state.counters["ready_ms"] = rig.ready();
        state.counters["api_ms"] = rig.firstAnswer();
        state.counters["sidebar_ms"] = rig.sidebar();
        state.counters["sidebar_turn_ms"] = rig.sidebarLongestTurn();
        state.counters["panel_ms"] = rig.panel();
        state.counters["panel_turn_ms"] = rig.panelLongestTurn();
        std::vector<double> edits;
        for (int run = 0; run < 3; ++run) edits.push_back(rig.edit());
        state.counters["edit_ms"] = median(edits);
        if (!rig.complete(patches)) {
            state.SkipWithError("a layer is missing patches");
            return;
        }
    }
}
BENCHMARK(BM_PatchStart)->ArgName("patches")->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fw
