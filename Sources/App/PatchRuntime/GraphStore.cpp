// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "App/Shell/AppSoundFeedback.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

using Property = PatchChange::Property;

// ["uid1", "uid2"]; [] when empty.
std::string quotedList(const std::vector<std::string>& items) {
    std::vector<std::string> quoted;
    // Items are wrapped without escaping quotes inside them, which is enough for the log line that
    // is this helper's one use.
    for (const auto& item : items) quoted.push_back("\"" + item + "\"");
    return "[" + fmt::format("{}", fmt::join(quoted, ", ")) + "]";
}

}  // namespace

// --- Construction -----------------------------------------------------------------------------------

GraphStore::GraphStore(std::string name, bool seedDefaults, GraphStoreServices services)
    : services_(services), document_(UUID::random(), std::move(name), seedDefaults), seedDefaults_(seedDefaults) {
    // Connected after document_ is built, so the document's own setup is not told through
    // committed(). The callback captures this, and documentChanges_ is declared after document_,
    // so the subscription is destroyed before the document it listens to.
    documentChanges_ = document_.changed.connect([this](const PatchChange& change) { committed(change); });
    if (services_.loopbackFlows)
        loopbackFlowsChanges_ = services_.loopbackFlows->changed.connect([this] { loopbackFlowsChanged(); });
}

// A stored running flag only sets shouldAutoResume_; no engine is started here. seedDefaults_
// stays false, so a restored patch is not given a first input by the device refresh.
GraphStore::GraphStore(const PatchConfig& config, GraphStoreServices services)
    : services_(services), document_(config), shouldAutoResume_(config.running) {
    documentChanges_ = document_.changed.connect([this](const PatchChange& change) { committed(change); });
    if (services_.loopbackFlows)
        loopbackFlowsChanges_ = services_.loopbackFlows->changed.connect([this] { loopbackFlowsChanged(); });
    // The observers run as for a change from the defaults: no engine and no hook exist yet, so this
    // amounts to the volume sound and the virtual device's volume.
    if (std::abs(outputGain() - 1.0f) > kAudibleGainChange)
        services_.sounds.play(AppSoundFeedback::Event::volumeChanged);
    // Scheduled whatever the gain is, so a patch restored at 1.0, which plays no sound, still
    // passes its volume on.
    scheduleDriverVolumeSync();

    // Collected for the log line only; switching other sinks off is left to
    // enforceExclusiveOutputs().
    std::vector<std::string> exclusive;
    for (const auto& sink : sinks())
        if (sink.exclusiveWhenConnected) exclusive.push_back(sink.uid);
    // An absent restore list and an empty one both appear as [] here.
    FWLog::debug(FWLog::Category::graph,
                 fmt::format("load[{}]: exklusiv={} restore={}", name(), quotedList(exclusive),
                             quotedList(exclusiveRestoreUIDs().value_or(std::vector<std::string>{}))));
}

// Destruction releases the state only: the device store stops a patch before it lets it go, and
// pending work finds the store gone through its weak reference.
GraphStore::~GraphStore() { withdrawLoopbackFlows(); }

// --- One change per operation -------------------------------------------------------------------------

void GraphStore::committed(const PatchChange& change) {
    // The value argument is evaluated even when its property did not change, so the getters passed
    // below must stay cheap and free of side effects.
    const auto emit = [&](Property property, auto& signal, const auto& value) {
        if (change.contains(property)) signal(value);
    };
    emit(Property::name, nameChanged, name());
    emit(Property::linkGroups, linkGroupsChanged, linkGroups());
    emit(Property::collapsedLinkGroups, collapsedLinkGroupsChanged, collapsedLinkGroups());
    emit(Property::bypassed, bypassedChanged, isBypassed());
    emit(Property::colorKey, colorKeyChanged, colorKey());
    emit(Property::inputs, inputsChanged, inputs());
    emit(Property::outputs, outputsChanged, outputs());
    emit(Property::availableProcesses, availableProcessesChanged, hardware_.availableProcesses());
    // Told per uid instead of through a property flag: two changed sinks give two signals.
    for (const auto& uid : change.outputControls) outputControlsChanged(uid);
    emit(Property::running, runningChanged, isRunning_);
    emit(Property::warning, warningChanged, warning_);
    emit(Property::sampleRateFixTarget, sampleRateFixTargetChanged, sampleRateFixTarget_);
    emit(Property::errorMessage, errorMessageChanged, errorMessage_);
    emit(Property::micDenied, micDeniedChanged, micDenied_);
    // Sent without a condition, because a change may touch only properties that have no signal of
    // their own here, such as the icon.
    changed(change);
    publishedChanged();
}

// --- Published properties with work of their own --------------------------------------------------------

void GraphStore::setName(std::string name) {
    // Holds one edit open to the end of the function. The inner edit() joins it, so the signals go
    // out after the mutation hook has run; without it, the inner edit would end at its own
    // semicolon and tell observers first. The hook runs even when the name stays the same.
    const auto scope = edit();
    edit().setName(std::move(name));
    notifyMutation();
}

void GraphStore::setIsBypassed(bool bypassed) {
    const auto scope = edit();
    edit().setBypassed(bypassed);
    // Must follow setBypassed(), since the bypass rule reads the stored flag. The mutation hook is
    // left out because this flag is not persisted.
    applyBypasses();
}

// Replaces the whole list and saves; loading units and updating a running engine are not part of
// it.
void GraphStore::setChains(std::vector<FilterChain> chains) {
    const auto scope = edit();
    edit().setChains(std::move(chains));
    notifyMutation();
}

void GraphStore::setIconName(std::string iconName) {
    const auto scope = edit();
    edit().setIconName(std::move(iconName));
    notifyMutation();
}

void GraphStore::setColorKey(std::string colorKey) {
    const auto scope = edit();
    edit().setColorKey(std::move(colorKey));
    notifyMutation();
}

// --- Helpers --------------------------------------------------------------------------------------------

void GraphStore::notifyMutation() const {
    // The hook is empty until the device store sets it, and calling an empty std::function would
    // throw.
    if (onMutation_) onMutation_();
}

std::string GraphStore::tagged(std::string_view tag) const {
    // The tag "load" on a patch named "Live" gives "load[Live]".
    return fmt::format("{}[{}]", tag, name());
}

float GraphStore::outputTarget() const {
    // Mute is tested first, so it also wins over a preview: with a stored gain of 0.8 and a
    // preview at 0.5 the target is 0.5, but 0 while muted.
    if (outputMuted()) return 0.0f;
    return run_.previewed(PatchRun::GainPreview::Of::output, "").value_or(outputGain());
}

}  // namespace fw
