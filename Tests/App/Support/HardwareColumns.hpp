// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "App/PatchRuntime/GraphStore.hpp"

namespace fw::test {

/// One hardware control of every sink or input that has it, by uid, as an owned map: tests compare
/// and look up whole columns. Bind the map to a name before taking iterators into it.
template <typename Controls, typename Value>
std::map<std::string, Value> controlColumn(const std::map<std::string, Controls, std::less<>>& all,
                                           std::optional<Value> Controls::*field) {
    // Value is deduced from the member pointer: &OutputControls::volume, an optional float, yields
    // a map of floats. Controls must match in both arguments, so an InputControls field paired
    // with the output controls does not compile.
    std::map<std::string, Value> values;
    // A device whose field is empty gets no entry, which keeps "not there" apart from 0 or false.
    // With "spk" at 0.6 and "phones" without a volume the result is {spk: 0.6}.
    for (const auto& [uid, controls] : all)
        if (const auto& value = controls.*field) values.emplace(uid, *value);
    return values;
}

inline std::map<std::string, float> outputVolumes(const GraphStore& store) {
    return controlColumn(store.hardware().outputControls(), &OutputControls::volume);
}
inline std::map<std::string, std::vector<float>> outputChannelVolumes(const GraphStore& store) {
    return controlColumn(store.hardware().outputControls(), &OutputControls::channelVolumes);
}
// A false entry and a missing one differ: false is a stored answer, missing means the field is
// empty. Look up with find() or at(), since operator[] would add a false for a missing uid.
inline std::map<std::string, bool> outputChannelSplitSupport(const GraphStore& store) {
    return controlColumn(store.hardware().outputControls(), &OutputControls::channelSplitSupported);
}
inline std::map<std::string, bool> outputVolumeSupport(const GraphStore& store) {
    return controlColumn(store.hardware().outputControls(), &OutputControls::volumeSupported);
}
inline std::map<std::string, bool> outputHWMuted(const GraphStore& store) {
    return controlColumn(store.hardware().outputControls(), &OutputControls::muted);
}
// Does not use controlColumn(), because the result is a set of the uids for which the condition
// holds. A uid left out may be reachable or have no output controls at all.
inline std::set<std::string> ddcUnreachable(const GraphStore& store) {
    std::set<std::string> uids;
    for (const auto& [uid, controls] : store.hardware().outputControls())
        if (controls.monitorUnreachable) uids.insert(uid);
    return uids;
}
inline std::map<std::string, float> inputHWVolumes(const GraphStore& store) {
    return controlColumn(store.hardware().inputControls(), &InputControls::volume);
}
inline std::map<std::string, bool> inputVolumeSupport(const GraphStore& store) {
    return controlColumn(store.hardware().inputControls(), &InputControls::volumeSupported);
}
inline std::map<std::string, bool> inputHWMuted(const GraphStore& store) {
    return controlColumn(store.hardware().inputControls(), &InputControls::muted);
}
// Independent of inputHWMuted(): an input can appear in one column and be missing from the other,
// as each follows its own optional field.
inline std::map<std::string, bool> inputHWMuteSupport(const GraphStore& store) {
    return controlColumn(store.hardware().inputControls(), &InputControls::muteSupported);
}
inline std::map<std::string, bool> inputPlayThru(const GraphStore& store) {
    return controlColumn(store.hardware().inputControls(), &InputControls::playThru);
}
inline std::map<std::string, bool> inputPlayThruSupport(const GraphStore& store) {
    return controlColumn(store.hardware().inputControls(), &InputControls::playThruSupported);
}
// Keyed by the uid of the input that carries the control, not by that of an output device.
inline std::map<std::string, float> inputHeadphoneVolumes(const GraphStore& store) {
    return controlColumn(store.hardware().inputControls(), &InputControls::headphoneVolume);
}

}  // namespace fw::test
