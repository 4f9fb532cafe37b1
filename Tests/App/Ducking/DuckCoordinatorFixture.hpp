// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "App/Ducking/DuckCoordinator.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"

namespace fw {

inline void PrintTo(const DuckCoordinator::Masks& masks, std::ostream* out) {
    *out << "{sources:";
    for (const auto& [uid, mask] : masks.sources) *out << " " << uid << "=" << mask;
    *out << ", patch: " << masks.patchBadge << ", sinks:";
    for (const auto& [uid, mask] : masks.sinks) *out << " " << uid << "=" << mask;
    *out << "}";
}

}  // namespace fw

namespace fw::test {

/// The patch ids and rules the ducking tests build on.
struct DuckingTestValues {
    static inline const UUID kA = *UUID::fromString("A0000000-0000-4000-8000-00000000000A");
    static inline const UUID kB = *UUID::fromString("B0000000-0000-4000-8000-00000000000B");

    /// A rule at the editor's starting values (−32 dB threshold, −18 dB, 20 ms, 400 ms).
    static DuckRule rule(std::vector<DuckTarget> targets, UUID id = UUID::random()) {
        return DuckRule{.id = id,
                        .enabled = true,
                        .targets = std::move(targets),
                        .thresholdDb = -32,
                        .amountDb = -18,
                        .attackMs = 20,
                        .releaseMs = 400};
    }

    /// A device source with the rule.
    static PatchEndpoint mic(std::string uid, std::optional<DuckRule> duckRule) {
        return PatchEndpoint{.uid = std::move(uid), .duckRule = std::move(duckRule)};
    }
};

/// Patch stores in a list, as the device store keeps them, with a coordinator of their own on the
/// shared duck bus (the one the engines read), told every store's committed changes as the device store
/// tells them. `walks` counts the coordinator's walks of the list, each placement of the rules one.
class DuckCoordinatorTest : public GraphStoreTest, public DuckingTestValues {
protected:
    DuckCoordinatorTest() {
        coordinator.setPatchList([this]() -> std::optional<std::vector<DuckPatch*>> {
            ++walks;
            if (devicesGone) return std::nullopt;
            std::vector<DuckPatch*> stores;
            for (const auto& patch : patches) stores.push_back(patch.get());
            return stores;
        });
    }

    GraphStore& addPatch(const PatchConfig& config) {
        patches.push_back(makeStore(config));
        GraphStore& store = *patches.back();
        publishOwnDevice(store);
        showDevices(store);
        wiring.push_back(store.changed.connect(
            [this, &store](const PatchChange& change) { coordinator.patchChanged(store, change); }));
        return store;
    }

    bool devicesGone = false;
    int walks = 0;
    std::vector<std::unique_ptr<GraphStore>> patches;
    std::vector<Subscription> wiring;
    DuckBus& bus = DuckBus::shared();
    // Last, so that it goes first: its sidechains stop while the stores and the hardware still stand.
    DuckCoordinator coordinator{DuckBus::shared()};
};

}  // namespace fw::test
