// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "App/Support/GraphStoreFixture.hpp"

namespace fw::test {

/// The hardware of the source and sink editing tests: a microphone playing a sine, with an input
/// volume, mute and play-through; two speakers with an output volume; headphones; and the patch "Edit"
/// (fixed id) over them, published by the driver and shown its devices.
class GraphStoreEditingTest : public GraphStoreTest {
protected:
    static inline const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000019");
    static inline const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000019";
    static constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    static constexpr const char* kBothSides =
        "Gerät ist Quelle UND Ausgang — bei Mikrofon+Kopfhörer ok, auf akustische Rückkopplung achten.";

    GraphStoreEditingTest() {
        addDevice(microphone());
        for (const char* uid : {"spk", "spk2"}) {
            auto speaker = outputDevice(uid);
            speaker.outputVolume = SimulatedDeviceSpec::masterVolume(0.6f);
            addDevice(speaker);
        }
        addDevice(outputDevice("phones"));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    }

    /// The microphone "mic": an input volume, a mute and play-through.
    static SimulatedDeviceSpec microphone() {
        auto mic = inputDevice("mic");
        mic.inputVolume = SimulatedDeviceSpec::masterVolume(0.75f);
        mic.inputMute = SimulatedControl{.value = 0};
        mic.playThru = {{0, SimulatedControl{.value = 0}}};
        return mic;
    }

    /// The patch with its own device published and its device lists shown. Without routes, its first
    /// start gives every source a route to every sink.
    std::unique_ptr<GraphStore> patch(std::vector<PatchEndpoint> sources = {device("mic")},
                                      std::vector<PatchEndpoint> sinks = {device("spk"), device("spk2")},
                                      std::vector<RouteConfig> routes = {}) {
        const bool routed = !routes.empty();
        auto store = makeStore(PatchConfig{.id = kPatch,
                                           .name = "Edit",
                                           .sources = std::move(sources),
                                           .sinks = std::move(sinks),
                                           .routes = std::move(routes),
                                           .routesMigrated = routed});
        publishOwnDevice(*store);
        showDevices(*store);
        store->setOnMutation([this] { ++mutations; });
        return store;
    }

    /// The rebuild reasons logged since the log was last cleared.
    std::vector<std::string> rebuildReasons() const {
        std::vector<std::string> reasons;
        const std::string prefix = "rebuild[Edit] ← ";
        for (const auto& m : log.messages(FWLog::Category::graph))
            if (m.starts_with(prefix)) reasons.push_back(m.substr(prefix.size()));
        return reasons;
    }

    static std::vector<std::string> uids(const std::vector<PatchEndpoint>& list) {
        std::vector<std::string> result;
        for (const auto& e : list) result.push_back(e.uid);
        return result;
    }

    static const PatchEndpoint& endpoint(const std::vector<PatchEndpoint>& list, const std::string& uid) {
        return *std::find_if(list.begin(), list.end(), [&](const PatchEndpoint& e) { return e.uid == uid; });
    }

    int mutations = 0;
};

}  // namespace fw::test
