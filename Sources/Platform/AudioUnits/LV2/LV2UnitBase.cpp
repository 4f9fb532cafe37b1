// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/LV2/LV2UnitBase.hpp"

#include "AudioUnits/AUAudioUnitBus.hpp"
#include "AudioUnits/LV2/LV2ViewController.hpp"

namespace fw {

// Connects a plug-in's ports and saved state to the general audio unit interface, leaving
// rendering and the state text itself to the subclass. The subclass's constructor must call adopt
// before anything else is used, because bypass, parameters and presets rely on what it stores.
// From then on the parameter tree, the render shell and the editor all work on the same array of
// port values. Restoring a state or preset writes ports without going through the parameters, so
// the tree announces its values afterwards.
LV2UnitBase::LV2UnitBase(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                         std::shared_ptr<const LV2PlugInInfo> plugIn)
    : AudioUnit(description, options),
      inputs_(AUAudioUnitBusType::input, {std::make_shared<AUAudioUnitBus>(AudioFormat::standard(48000, 2))}),
      outputs_(AUAudioUnitBusType::output, {std::make_shared<AUAudioUnitBus>(AudioFormat::standard(48000, 2))}),
      plugIn_(std::move(plugIn)) {}

LV2UnitBase::~LV2UnitBase() = default;

void LV2UnitBase::adopt(std::shared_ptr<LV2RenderShell> shell, std::atomic<float>* ports) {
    shell_ = std::move(shell);
    ports_ = ports;
    // The base's setter is named outright because this class's own override ignores the tree it is
    // given.
    AudioUnit::setParameterTree(LV2PlugIns::makeParameterTree(plugIn_, ports_, shell_));
    presets_ = LV2PlugIns::presets(*plugIn_);
}

bool LV2UnitBase::shouldBypassEffect() const {
    return AudioUnit::shouldBypassEffect();
}

void LV2UnitBase::setShouldBypassEffect(bool bypass) {
    AudioUnit::setShouldBypassEffect(bypass);
    // The render thread reads this copy once per block and crossfades towards it.
    shell_->bypassed.store(bypass);
}

double LV2UnitBase::latency() const {
    const double rate = outputs_[0].format().sampleRate;
    // 480 frames at 48000 Hz give 0.01 s; a rate of zero gives 0 instead of a division by zero.
    return rate > 0 ? latencyFrames() / rate : 0.0;
}

// The tree built in adopt is bound to the port values, so a tree from outside is ignored.
void LV2UnitBase::setParameterTree(std::shared_ptr<AUParameterTree>) {}

std::optional<PlistDictionary> LV2UnitBase::fullState() const {
    auto state = AudioUnit::fullState();
    if (!state) return state;
    state->insert_or_assign(stateURIKey, PlistValue(plugIn_->uri));
    if (const auto saved = plugInState()) state->insert_or_assign(statePlugInStateKey, PlistValue(*saved));
    return state;
}

bool LV2UnitBase::setFullState(const std::optional<PlistDictionary>& state) {
    if (!state) return true;
    if (!LV2PlugIns::mayRestore(*state, plugIn_->uri)) return false;
    bool taken = true;
    const auto saved = state->find(statePlugInStateKey);
    // Without a URI entry in the dictionary the state text is skipped, which does not count as a
    // failure.
    if (saved != state->end() && saved->second.string() && state->contains(stateURIKey))
        taken = restorePlugInState(*saved->second.string());
    // The saved parameters come last: a hosted plug-in may have saved its state text before the last
    // control change, and the port values in it are then older than these.
    const bool restored = AudioUnit::setFullState(state) && taken;
    // The state text sets ports the saved parameters may not list.
    if (const auto tree = parameterTree()) tree->announceValues();
    // False when either part failed; a refused state text does not keep the saved parameters from
    // being applied.
    return restored;
}

std::vector<AUAudioUnitPreset> LV2UnitBase::factoryPresets() const {
    return LV2PlugIns::factoryPresets(presets_);
}

void LV2UnitBase::setCurrentPreset(const std::optional<AUAudioUnitPreset>& preset) {
    AudioUnit::setCurrentPreset(preset);
    // The number is an index into the preset list: with three presets, 0 to 2 load one, while -1
    // or 3 stops here.
    if (!preset || preset->number < 0 || static_cast<std::size_t>(preset->number) >= presets_.size()) return;
    if (const auto state = LV2PlugIns::presetState(presets_[static_cast<std::size_t>(preset->number)].first)) {
        restorePlugInState(*state);
        // The preset sets the ports themselves, not through the parameters.
        if (const auto tree = parameterTree()) tree->announceValues();
    }
}

bool LV2UnitBase::providesUserInterface() const {
    return LV2ViewController::canShow(*plugIn_);
}

void LV2UnitBase::requestViewController(std::function<void(std::shared_ptr<AUViewController>)> completion) {
    // The completion runs before this call returns, and receives null when no interface could be
    // made.
    completion(LV2ViewController::make({plugIn_, ports_, parameterTree(), shell_, outputs_[0].format().sampleRate}));
}

}  // namespace fw
