// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <set>
#include <utility>

#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {
namespace {

// The columns of the hardware controls, in the order of the store's change bits.
enum OutputColumn { outVolume, outChannelVolumes, outChannelSplit, outVolumeSupport, outMuted, outUnreachable };
enum InputColumn {
    inVolume,
    inVolumeSupport,
    inMuted,
    inMuteSupport,
    inPlayThru,
    inPlayThruSupport,
    inHeadphoneVolume,
    inHeadphoneSupport
};

template <typename Controls, typename Value>
std::map<std::string, Value> column(const std::map<std::string, Controls>& all, std::optional<Value> Controls::*field) {
    std::map<std::string, Value> values;
    for (const auto& [uid, controls] : all)
        if (const auto& value = controls.*field) values.emplace(uid, *value);
    return values;
}

// Each uid's entry takes the column's value, or loses it when the column has none for it.
template <typename Controls, typename Value, typename EditEntry>
void replaceColumn(const std::map<std::string, Controls>& all, const std::map<std::string, Value>& values,
                   std::optional<Value> Controls::*field, EditEntry editEntry) {
    std::set<std::string> uids;
    for (const auto& [uid, controls] : all) uids.insert(uid);
    for (const auto& [uid, value] : values) uids.insert(uid);
    for (const auto& uid : uids) {
        const auto found = values.find(uid);
        editEntry(uid, [&](Controls& controls) {
            controls.*field = found == values.end() ? std::nullopt : std::optional<Value>(found->second);
        });
    }
}

bool isEmpty(const OutputControls& controls) { return controls == OutputControls{}; }
bool isEmpty(const InputControls& controls) { return controls == InputControls{}; }

}  // namespace

// --- One entry at a time ---------------------------------------------------------------------------------

OutputControls GraphStore::outputControlsOf(std::string_view uid) const {
    const auto found = outputControls_.find(std::string(uid));
    return found == outputControls_.end() ? OutputControls{} : found->second;
}

InputControls GraphStore::inputControlsOf(std::string_view uid) const {
    const auto found = inputControls_.find(std::string(uid));
    return found == inputControls_.end() ? InputControls{} : found->second;
}

bool GraphStore::editOutputControls(const std::string& uid, const std::function<void(OutputControls&)>& edit) {
    const auto found = outputControls_.find(uid);
    const OutputControls before = found == outputControls_.end() ? OutputControls{} : found->second;
    OutputControls after = before;
    edit(after);
    if (after == before) return false;
    changedOutputColumns_[outVolume] = changedOutputColumns_[outVolume] || after.volume != before.volume;
    changedOutputColumns_[outChannelVolumes] =
        changedOutputColumns_[outChannelVolumes] || after.channelVolumes != before.channelVolumes;
    changedOutputColumns_[outChannelSplit] =
        changedOutputColumns_[outChannelSplit] || after.channelSplitSupported != before.channelSplitSupported;
    changedOutputColumns_[outVolumeSupport] =
        changedOutputColumns_[outVolumeSupport] || after.volumeSupported != before.volumeSupported;
    changedOutputColumns_[outMuted] = changedOutputColumns_[outMuted] || after.muted != before.muted;
    changedOutputColumns_[outUnreachable] =
        changedOutputColumns_[outUnreachable] || after.monitorUnreachable != before.monitorUnreachable;
    // An entry with nothing known is no entry: a uid the store has never heard of.
    if (isEmpty(after))
        outputControls_.erase(uid);
    else
        outputControls_[uid] = std::move(after);
    this->edit().markOutputControls(uid);
    return true;
}

bool GraphStore::editInputControls(const std::string& uid, const std::function<void(InputControls&)>& edit) {
    const auto found = inputControls_.find(uid);
    const InputControls before = found == inputControls_.end() ? InputControls{} : found->second;
    InputControls after = before;
    edit(after);
    if (after == before) return false;
    auto& bits = changedInputColumns_;
    bits[inVolume] = bits[inVolume] || after.volume != before.volume;
    bits[inVolumeSupport] = bits[inVolumeSupport] || after.volumeSupported != before.volumeSupported;
    bits[inMuted] = bits[inMuted] || after.muted != before.muted;
    bits[inMuteSupport] = bits[inMuteSupport] || after.muteSupported != before.muteSupported;
    bits[inPlayThru] = bits[inPlayThru] || after.playThru != before.playThru;
    bits[inPlayThruSupport] = bits[inPlayThruSupport] || after.playThruSupported != before.playThruSupported;
    bits[inHeadphoneVolume] = bits[inHeadphoneVolume] || after.headphoneVolume != before.headphoneVolume;
    bits[inHeadphoneSupport] = bits[inHeadphoneSupport] || after.headphoneSupported != before.headphoneSupported;
    if (isEmpty(after))
        inputControls_.erase(uid);
    else
        inputControls_[uid] = std::move(after);
    this->edit().markInputControls(uid);
    return true;
}

void GraphStore::emitControlColumns() {
    // Taken first: an observer's own edit notes its columns for its own commit.
    const auto out = std::exchange(changedOutputColumns_, {});
    const auto in = std::exchange(changedInputColumns_, {});
    if (out[outVolume]) outputVolumesChanged(outputVolumes());
    if (out[outChannelVolumes]) outputChannelVolumesChanged(outputChannelVolumes());
    if (out[outChannelSplit]) outputChannelSplitSupportChanged(outputChannelSplitSupport());
    if (out[outVolumeSupport]) outputVolumeSupportChanged(outputVolumeSupport());
    if (out[outMuted]) outputHWMutedChanged(outputHWMuted());
    if (out[outUnreachable]) ddcUnreachableChanged(ddcUnreachable());
    if (in[inVolume]) inputHWVolumesChanged(inputHWVolumes());
    if (in[inVolumeSupport]) inputVolumeSupportChanged(inputVolumeSupport());
    if (in[inMuted]) inputHWMutedChanged(inputHWMuted());
    if (in[inMuteSupport]) inputHWMuteSupportChanged(inputHWMuteSupport());
    if (in[inPlayThru]) inputPlayThruChanged(inputPlayThru());
    if (in[inPlayThruSupport]) inputPlayThruSupportChanged(inputPlayThruSupport());
    if (in[inHeadphoneVolume]) inputHeadphoneVolumesChanged(inputHeadphoneVolumes());
    if (in[inHeadphoneSupport]) inputHeadphoneSupportChanged(inputHeadphoneSupport());
}

// --- Columns ----------------------------------------------------------------------------------------------

template <typename Value>
void GraphStore::replaceOutputColumn(const std::map<std::string, Value>& values,
                                     std::optional<Value> OutputControls::*field) {
    const auto scope = edit();
    replaceColumn(outputControls_, values, field,
                  [this](const std::string& uid, const auto& change) { editOutputControls(uid, change); });
}

template <typename Value>
void GraphStore::replaceInputColumn(const std::map<std::string, Value>& values,
                                    std::optional<Value> InputControls::*field) {
    const auto scope = edit();
    replaceColumn(inputControls_, values, field,
                  [this](const std::string& uid, const auto& change) { editInputControls(uid, change); });
}

GraphStore::Volumes GraphStore::outputVolumes() const { return column(outputControls_, &OutputControls::volume); }
void GraphStore::setOutputVolumes(const Volumes& volumes) { replaceOutputColumn(volumes, &OutputControls::volume); }

std::map<std::string, std::vector<float>> GraphStore::outputChannelVolumes() const {
    return column(outputControls_, &OutputControls::channelVolumes);
}
void GraphStore::setOutputChannelVolumes(const std::map<std::string, std::vector<float>>& volumes) {
    replaceOutputColumn(volumes, &OutputControls::channelVolumes);
}

GraphStore::Flags GraphStore::outputChannelSplitSupport() const {
    return column(outputControls_, &OutputControls::channelSplitSupported);
}
void GraphStore::setOutputChannelSplitSupport(const Flags& flags) {
    replaceOutputColumn(flags, &OutputControls::channelSplitSupported);
}

GraphStore::Flags GraphStore::outputVolumeSupport() const {
    return column(outputControls_, &OutputControls::volumeSupported);
}
void GraphStore::setOutputVolumeSupport(const Flags& flags) { replaceOutputColumn(flags, &OutputControls::volumeSupported); }

GraphStore::Flags GraphStore::outputHWMuted() const { return column(outputControls_, &OutputControls::muted); }
void GraphStore::setOutputHWMuted(const Flags& muted) {
    const auto scope = edit();
    const Flags before = outputHWMuted();
    replaceOutputColumn(muted, &OutputControls::muted);
    // A muted sink's routes carry nothing, whatever its device did.
    if (outputHWMuted() != before && engine_) engine_->applyMatrixRoutes(resolveRoutes());
}

std::set<std::string> GraphStore::ddcUnreachable() const {
    std::set<std::string> uids;
    for (const auto& [uid, controls] : outputControls_)
        if (controls.monitorUnreachable) uids.insert(uid);
    return uids;
}
void GraphStore::setDdcUnreachable(const std::set<std::string>& uids) {
    const auto scope = edit();
    std::set<std::string> all = uids;
    for (const auto& [uid, controls] : outputControls_) all.insert(uid);
    for (const auto& uid : all)
        editOutputControls(uid, [&](OutputControls& c) { c.monitorUnreachable = uids.contains(uid); });
}

GraphStore::Volumes GraphStore::inputHWVolumes() const { return column(inputControls_, &InputControls::volume); }
void GraphStore::setInputHWVolumes(const Volumes& volumes) { replaceInputColumn(volumes, &InputControls::volume); }

GraphStore::Flags GraphStore::inputVolumeSupport() const { return column(inputControls_, &InputControls::volumeSupported); }
void GraphStore::setInputVolumeSupport(const Flags& flags) { replaceInputColumn(flags, &InputControls::volumeSupported); }

GraphStore::Flags GraphStore::inputHWMuted() const { return column(inputControls_, &InputControls::muted); }
void GraphStore::setInputHWMuted(const Flags& muted) {
    const auto scope = edit();
    const Flags before = inputHWMuted();
    replaceInputColumn(muted, &InputControls::muted);
    // A muted input is silent in the patch at once.
    if (inputHWMuted() != before) applySourceGains();
}

GraphStore::Flags GraphStore::inputHWMuteSupport() const { return column(inputControls_, &InputControls::muteSupported); }
void GraphStore::setInputHWMuteSupport(const Flags& flags) { replaceInputColumn(flags, &InputControls::muteSupported); }

GraphStore::Flags GraphStore::inputPlayThru() const { return column(inputControls_, &InputControls::playThru); }
void GraphStore::setInputPlayThru(const Flags& flags) { replaceInputColumn(flags, &InputControls::playThru); }

GraphStore::Flags GraphStore::inputPlayThruSupport() const {
    return column(inputControls_, &InputControls::playThruSupported);
}
void GraphStore::setInputPlayThruSupport(const Flags& flags) {
    replaceInputColumn(flags, &InputControls::playThruSupported);
}

GraphStore::Volumes GraphStore::inputHeadphoneVolumes() const {
    return column(inputControls_, &InputControls::headphoneVolume);
}
void GraphStore::setInputHeadphoneVolumes(const Volumes& volumes) {
    replaceInputColumn(volumes, &InputControls::headphoneVolume);
}

GraphStore::Flags GraphStore::inputHeadphoneSupport() const {
    return column(inputControls_, &InputControls::headphoneSupported);
}
void GraphStore::setInputHeadphoneSupport(const Flags& flags) {
    replaceInputColumn(flags, &InputControls::headphoneSupported);
}

}  // namespace fw
