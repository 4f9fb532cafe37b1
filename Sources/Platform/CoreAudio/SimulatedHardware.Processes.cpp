// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>
#include <utility>

#include "CoreAudio/PrivacyAccess.hpp"
#include "CoreAudio/RunningApplications.hpp"
#include "CoreAudio/SimulatedHardwareImpl.hpp"

// Simulated programs: process objects of the audio system, the desktop's running applications, process
// taps on them, and the privacy database's answer about capturing them.

namespace fw {

// --- Programs ----------------------------------------------------------------------------------------

AudioObjectID SimulatedHardware::startProcess(const SimulatedProcessSpec& program) {
    Impl::Transaction tx(*impl_);
    // A pid that is already known keeps its object ID and its place in processOrder and only gets
    // the new program. The process list stays the same, so no list change is announced.
    if (SimProcess* existing = impl_->processByPID(program.pid)) {
        existing->program = program;
        return existing->id;
    }
    auto p = std::make_unique<SimProcess>();
    p->id = impl_->nextObjectID++;
    p->program = program;
    // The ID is kept in a local because p is null once it has been moved into the map.
    const AudioObjectID id = p->id;
    impl_->objects.emplace(id, std::move(p));
    impl_->processOrder.push_back(id);
    // This only queues the notice. Listeners hear of it when the outermost transaction ends, by
    // which time the object can be looked up.
    impl_->changed(kAudioObjectSystemObject, {HALSelector::processObjectList});
    return id;
}

// Removes the process object and announces the shorter list. An unknown pid changes nothing and
// tells nobody. Tap descriptions that name the process are not touched.
void SimulatedHardware::quitProcess(std::int32_t pid) {
    Impl::Transaction tx(*impl_);
    SimProcess* p = impl_->processByPID(pid);
    if (!p) return;
    // Erasing the map entry destroys *p, so the ID has to be copied out first.
    const AudioObjectID id = p->id;
    impl_->processOrder.erase(std::remove(impl_->processOrder.begin(), impl_->processOrder.end(), id),
                              impl_->processOrder.end());
    impl_->objects.erase(id);
    impl_->changed(kAudioObjectSystemObject, {HALSelector::processObjectList});
}

// Announces only a real flip of the flag. Setting the value it already has, or naming an unknown
// pid, returns without a notice.
void SimulatedHardware::setProcessPlaying(std::int32_t pid, bool playing) {
    Impl::Transaction tx(*impl_);
    SimProcess* p = impl_->processByPID(pid);
    if (!p || p->program.playing == playing) return;
    p->program.playing = playing;
    impl_->changed(p->id, {HALSelector::processIsRunning});
}

// RunState::unchanged keeps a pure lookup from marking the run state stale, so its end does not
// call updateRunningDevices() on its own account. An unknown pid gives nullopt, not
// kAudioObjectUnknown.
std::optional<AudioObjectID> SimulatedHardware::processObjectID(std::int32_t pid) const {
    Impl::Transaction tx(*impl_, Impl::Transaction::RunState::unchanged);
    SimProcess* p = impl_->processByPID(pid);
    return p ? std::optional<AudioObjectID>(p->id) : std::nullopt;
}

// The process is ignored: every simulated program plays to the default output. The result is null
// while defaultOutput names no device.
SimDevice* SimulatedHardware::Impl::outputDeviceOf(const SimProcess&) { return device(defaultOutput); }

// One tap that covers the process and mutes is enough. Taps of the deviceStream kind and unmuted
// taps never count here.
bool SimulatedHardware::Impl::isMutedByTap(const SimProcess& p) {
    for (auto& [id, o] : objects) {
        if (o->kind != SimObject::Kind::tap) continue;
        const SimTap& t = static_cast<const SimTap&>(*o);
        const auto& desc = t.description;
        if (desc.kind == HAL::ProcessTapDescription::Kind::deviceStream ||
            desc.muteBehavior == HAL::TapMuteBehavior::unmuted)
            continue;
        const bool listed = desc.lists(p.id, p.program.bundleID);
        // The list is read in two ways. With process 7 listed, a stereoMixdown tap covers 7 alone,
        // while the other kind reaching this line covers each process except 7. renderProgramTap()
        // applies the same rule, so change both together.
        const bool covers = desc.kind == HAL::ProcessTapDescription::Kind::stereoMixdown ? listed : !listed;
        if (!covers) continue;
        // This behaviour mutes whether or not an aggregate reads the tap.
        if (desc.muteBehavior == HAL::TapMuteBehavior::muted) return true;
        // Muted only while a running aggregate reads the tap.
        for (AudioObjectID deviceID : deviceOrder) {
            SimDevice* d = device(deviceID);
            // The aggregate needs a runner and must carry the UID of the tap in its tap list.
            // Membership goes by UID, not by object ID.
            if (d && d->isAggregate() && d->runner &&
                std::find(d->tapUIDs.begin(), d->tapUIDs.end(), t.uid) != d->tapUIDs.end())
                return true;
        }
    }
    return false;
}

// Mixes the playing programs the tap covers into interleaved stereo: frame 3 lands in stereo[6]
// and stereo[7], so the buffer needs room for 2 * frames floats. Mute behaviour is not consulted,
// so a program muted by the tap still reaches it.
void SimulatedHardware::Impl::renderProgramTap(const SimTap& t, std::int64_t position, std::uint32_t frames,
                                               double rate, float* stereo) {
    const auto& desc = t.description;
    for (AudioObjectID id : processOrder) {
        SimProcess* p = process(id);
        if (!p || !p->program.playing) continue;
        const bool listed = desc.lists(id, p->program.bundleID);
        const bool included = desc.kind == HAL::ProcessTapDescription::Kind::stereoMixdown ? listed : !listed;
        if (!included) continue;
        p->program.signal.mixInto(0, position, frames, rate, stereo, 2);
        p->program.signal.mixInto(1, position, frames, rate, stereo + 1, 2);
    }
}

// --- Process taps ------------------------------------------------------------------------------------

OSStatus SimulatedBackend::createProcessTap(const HAL::ProcessTapDescription& description, AudioObjectID& tapID) {
    auto& hw = SimulatedHardware::shared().impl();
    // Set before the first exit, so a failed call leaves the caller with kAudioObjectUnknown and
    // not a stale ID.
    tapID = kAudioObjectUnknown;
    // Checked before the transaction, so a refused call never waits for the lock.
    if (hw.refuseInsideIOBlock("HAL::createProcessTap")) return HALStatus::illegalOperation;
    SimulatedHardware::Impl::Transaction tx(hw);
    // An armed failure strikes once: exchange takes the status and disarms it in the same step.
    if (auto failure = std::exchange(hw.nextTapFailure, std::nullopt)) return *failure;
    auto t = std::make_unique<SimTap>();
    t->id = hw.nextObjectID++;
    t->description = description;
    t->uid = description.uuid.uuidString();
    // Aggregates refer to taps by UID, so two taps must not share one. The new tap is not in
    // objects yet and cannot match itself. Its ID is already drawn, so a rejected duplicate leaves
    // a gap in the numbering.
    if (hw.tapByUID(t->uid)) return HALStatus::illegalOperation;
    tapID = t->id;
    hw.objects.emplace(tapID, std::move(t));
    ++hw.counters.tapsCreated;
    return HALStatus::noError;
}

// An ID that belongs to another kind of object gives badObject, just like an unknown one.
// Aggregates that list the UID of the tap keep it in their tap list.
OSStatus SimulatedBackend::destroyProcessTap(AudioObjectID tapID) {
    auto& hw = SimulatedHardware::shared().impl();
    if (hw.refuseInsideIOBlock("HAL::destroyProcessTap")) return HALStatus::illegalOperation;
    SimulatedHardware::Impl::Transaction tx(hw);
    if (!hw.tap(tapID)) return HALStatus::badObject;
    hw.objects.erase(tapID);
    ++hw.counters.tapsDestroyed;
    return HALStatus::noError;
}

// --- Running applications ----------------------------------------------------------------------------

std::optional<RunningApplications::Application> SimulatedBackend::application(std::int32_t pid) {
    auto& hw = SimulatedHardware::shared().impl();
    SimulatedHardware::Impl::Transaction tx(hw, SimulatedHardware::Impl::Transaction::RunState::unchanged);
    SimProcess* p = hw.processByPID(pid);
    // A process that is no application looks the same to the caller as a pid that does not exist.
    if (!p || !p->program.isApplication) return std::nullopt;
    return RunningApplications::Application{p->program.localizedName, p->program.applicationBundleID,
                                            p->program.isRegularApp};
}

// Falls back to the pid itself. If 501 names 500 as responsible, the answer is 500; if its
// responsiblePID is 0, or 501 is unknown, the answer is 501.
std::int32_t SimulatedBackend::responsiblePID(std::int32_t pid) {
    auto& hw = SimulatedHardware::shared().impl();
    SimulatedHardware::Impl::Transaction tx(hw, SimulatedHardware::Impl::Transaction::RunState::unchanged);
    SimProcess* p = hw.processByPID(pid);
    return p && p->program.responsiblePID > 0 ? p->program.responsiblePID : pid;
}

// A pid counts as alive from startProcess() until quitProcess() or reset().
bool SimulatedBackend::isAlive(std::int32_t pid) {
    auto& hw = SimulatedHardware::shared().impl();
    SimulatedHardware::Impl::Transaction tx(hw, SimulatedHardware::Impl::Transaction::RunState::unchanged);
    return hw.processByPID(pid) != nullptr;
}

// --- Privacy -----------------------------------------------------------------------------------------

int SimulatedBackend::privacyPreflight(std::string_view service) {
    using namespace PrivacyAccess;
    // Services other than these two are not simulated and get 0, the same answer as an authorized
    // one.
    if (service != audioCaptureService && service != microphoneService) return 0;
    auto& hw = SimulatedHardware::shared().impl();
    SimulatedHardware::Impl::Transaction tx(hw, SimulatedHardware::Impl::Transaction::RunState::unchanged);
    switch (service == microphoneService ? hw.microphonePermission : hw.permission) {
        case SimulatedHardware::Permission::authorized: return 0;
        case SimulatedHardware::Permission::denied: return 1;
        case SimulatedHardware::Permission::notDetermined: return 2;
    }
    return 2;
}

void SimulatedBackend::privacyRequest(std::string_view service, std::function<void(bool)> completion) {
    using namespace PrivacyAccess;
    // The simulated user answers at once: system audio is granted, the microphone as the test said.
    bool granted = true;
    // The transaction lives only inside this block, so its lock is released before completion runs
    // and the callback may call back into the simulation.
    if (service == audioCaptureService || service == microphoneService) {
        auto& hw = SimulatedHardware::shared().impl();
        SimulatedHardware::Impl::Transaction tx(hw);
        using Permission = SimulatedHardware::Permission;
        const bool microphone = service == microphoneService;
        auto& permission = microphone ? hw.microphonePermission : hw.permission;
        // Only an undecided permission is settled here, and the answer is stored for later calls.
        // One that is already denied stays denied however often it is requested.
        if (permission == Permission::notDetermined)
            permission = !microphone || hw.microphoneGrantedWhenAsked ? Permission::authorized : Permission::denied;
        granted = permission == Permission::authorized;
    }
    // Runs on the calling thread before this function returns. An empty std::function would throw
    // here.
    completion(granted);
}

}  // namespace fw
