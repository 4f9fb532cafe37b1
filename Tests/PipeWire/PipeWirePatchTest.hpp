// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <vector>

#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "App/Support/GraphStoreInternals.hpp"
#include "PipeWire/PipeWireTest.hpp"

namespace fw::test {

/// Patch stores (and a device store) running on the PipeWire back end, with their other services faked.
class PipeWirePatchTest : public PipeWireTest {
protected:
    GraphStoreServices services() { return {driver, sounds, airPlay, editors, monitors}; }

    /// A patch store with its device lists shown, as a device refresh would.
    std::unique_ptr<GraphStore> patch(PatchConfig config) {
        auto store = std::make_unique<GraphStore>(std::move(config), services());
        std::vector<AudioDevice> inputs, outputs;
        for (const auto& d : AudioDeviceLister::allDevices()) {
            if (d.uid.starts_with(AggregateDevice::uidPrefix)) continue;
            if (d.isInput()) inputs.push_back(d);
            if (d.isOutput()) outputs.push_back(d);
        }
        internals(*store).setInputs(std::move(inputs));
        internals(*store).setOutputs(std::move(outputs));
        return store;
    }

    /// A device store loaded from the data folder, its patches' device lists read, as at launch.
    std::unique_ptr<DevicesStore> devicesStore() {
        auto store = std::make_unique<DevicesStore>(
            DevicesStoreServices{services(), ducking, HotkeyHookup::none(), ControlServers::none(), hardwareDSP,
                                 lifecycle},
            LaunchOptions{});
        store->requestMicAndRefreshAll();
        return store;
    }

    static PatchEndpoint endpoint(std::string uid) { return PatchEndpoint{.uid = std::move(uid)}; }
    static PatchEndpoint program(std::string uid) {
        return PatchEndpoint{.uid = std::move(uid), .kind = PatchEndpoint::Kind::app};
    }

    FakeDriverInstall driver;
    RecordingSoundFeedback sounds;
    FakeAirPlayDiscovery airPlay;
    RecordingEditors editors;
    FakeMonitorVolume monitors;
    RecordingDucking ducking;
    RecordingHardwareDSP hardwareDSP;
    RecordingLifecycle lifecycle;
};

}  // namespace fw::test
