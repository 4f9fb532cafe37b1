// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/SimulatedHardware.hpp"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "CoreAudio/SimulatedHardwareImpl.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {

// --- Device descriptions -----------------------------------------------------------------------------

std::map<std::uint32_t, SimulatedControl> SimulatedDeviceSpec::masterVolume(float value, bool settable) {
    // Element 0 is the main element, so the device has one control for all its channels and none
    // per channel.
    return {{0, SimulatedControl{value, settable}}};
}

// Channel elements count from 1: two channels at 0.6 give elements 1 and 2 and no main element 0.
// Zero channels give an empty map, which means no volume control at all.
std::map<std::uint32_t, SimulatedControl> SimulatedDeviceSpec::channelVolumes(std::uint32_t channels, float value,
                                                                              bool settable) {
    std::map<std::uint32_t, SimulatedControl> elements;
    for (std::uint32_t element = 1; element <= channels; ++element) elements[element] = {value, settable};
    return elements;
}

namespace {
// Adds up channels across streams: {2, 1} gives 3 and an empty list gives 0.
std::uint32_t sum(const std::vector<std::uint32_t>& channelsPerStream) {
    std::uint32_t total = 0;
    for (std::uint32_t channels : channelsPerStream) total += channels;
    return total;
}
}  // namespace

std::uint32_t SimDevice::inputChannelCount() const noexcept { return sum(inputStreams); }

std::uint32_t SimDevice::outputChannelCount() const noexcept { return sum(outputStreams); }

// False for a device that is not an aggregate, whatever its list holds.
bool SimDevice::includes(std::string_view subDeviceUID) const {
    return isAggregate() &&
           std::find(subDeviceUIDs.begin(), subDeviceUIDs.end(), subDeviceUID) != subDeviceUIDs.end();
}

// Null for scopes other than input and output. The pointer leads into the device and dies with it.
std::map<std::uint32_t, SimulatedControl>* SimDevice::volumes(std::uint32_t scope) {
    if (scope == HALScope::input) return &inputVolume;
    if (scope == HALScope::output) return &outputVolume;
    return nullptr;
}

// There are two ways to have no mute: null means that the scope has none by design, and an empty
// optional means that this device lacks the control.
std::optional<SimulatedControl>* SimDevice::muteControl(std::uint32_t scope) {
    if (scope == HALScope::input) return &inputMute;
    if (scope == HALScope::output) return &outputMute;
    return nullptr;
}

// --- Impl helpers ------------------------------------------------------------------------------------

SimulatedHardware::Impl::Transaction::Transaction(Impl& impl, RunState runState)
    : impl_(impl), lock_(impl.mutex) {
    // The lock is held from the initializer list on, so the depth is counted under it.
    // Transactions nest on one thread, as when installDefaultHardware() calls addDevice().
    ++impl_.transactionDepth;
    // The flag is only ever raised here, so one nested call that may change the run state is
    // enough to have it updated at the outermost end.
    if (runState == RunState::mayChange) impl_.runStateStale = true;
}

SimulatedHardware::Impl::Transaction::~Transaction() {
    // Only the outermost transaction does the closing work. A nested one counts down and leaves
    // the queued changes to it.
    if (impl_.transactionDepth > 1) {
        --impl_.transactionDepth;
        return;
    }
    // Done before the post so that changes queued by the update go out in the same batch. The
    // depth is still 1, so a transaction opened inside these calls counts as nested and does not
    // start the closing work again.
    if (std::exchange(impl_.runStateStale, false)) impl_.updateRunningDevices();
    impl_.listeners.post(impl_.pendingChanges);
    impl_.pendingChanges.clear();
    // Must come before the wait, which gives up the lock. Another thread entering meanwhile would
    // otherwise take itself for nested and skip its own closing work.
    --impl_.transactionDepth;
    std::vector<std::shared_ptr<SimDeviceRunner>> runners;
    std::vector<std::shared_ptr<SimIOProc>> procs;
    // While ioBlockDevice names a device nothing is waited for, and retired procs and runners stay
    // in their lists for a later outermost transaction.
    if (ioBlockDevice == kAudioObjectUnknown) {
        // No cycle may still be calling what this call let go of once it returns.
        impl_.cycleEnded.wait(lock_, [this] { return impl_.awaitedCyclesEnded(); });
        impl_.awaitedCycles.clear();
        // The swap moves the procs into a local that is destroyed after the unlock below, so their
        // destructors do not run under the lock.
        procs.swap(impl_.retiredProcs);
        // A runner goes once no cycle of it runs; its thread may be waiting for the lock, so it is
        // joined only after letting go.
        auto& retired = impl_.retiredRunners;
        // Runners to keep go to the front and the rest are taken out for joining. A thread cannot
        // join itself, so a runner whose own thread is executing this stays on the list.
        const auto kept = std::partition(retired.begin(), retired.end(), [](const auto& runner) {
            return runner->inFlight || runner->thread.get_id() == std::this_thread::get_id();
        });
        std::move(kept, retired.end(), std::back_inserter(runners));
        retired.erase(kept, retired.end());
    }
    lock_.unlock();
    for (auto& runner : runners)
        if (runner->thread.joinable()) runner->thread.join();
}

SimObject* SimulatedHardware::Impl::object(AudioObjectID id) {
    auto it = objects.find(id);
    return it == objects.end() ? nullptr : it->second.get();
}

// Compares the kind before the cast, so an ID of another kind gives null and not a wrong pointer.
// The cast is right only while each object type sets its matching kind.
template <typename T>
static T* objectAs(SimulatedHardware::Impl& impl, AudioObjectID id, SimObject::Kind kind) {
    SimObject* o = impl.object(id);
    return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}

SimDevice* SimulatedHardware::Impl::device(AudioObjectID id) {
    return objectAs<SimDevice>(*this, id, SimObject::Kind::device);
}

SimPlugIn* SimulatedHardware::Impl::plugIn(AudioObjectID id) {
    return objectAs<SimPlugIn>(*this, id, SimObject::Kind::plugIn);
}

SimProcess* SimulatedHardware::Impl::process(AudioObjectID id) {
    return objectAs<SimProcess>(*this, id, SimObject::Kind::process);
}

SimTap* SimulatedHardware::Impl::tap(AudioObjectID id) { return objectAs<SimTap>(*this, id, SimObject::Kind::tap); }

// Searches in the order in which devices were added and returns the first match, or null.
SimDevice* SimulatedHardware::Impl::deviceByUID(std::string_view uid) {
    for (AudioObjectID id : deviceOrder)
        if (SimDevice* d = device(id); d && d->uid == uid) return d;
    return nullptr;
}

// At most one process can match, because startProcess() updates a known pid and does not add a
// second object.
SimProcess* SimulatedHardware::Impl::processByPID(std::int32_t pid) {
    for (AudioObjectID id : processOrder)
        if (SimProcess* p = process(id); p && p->program.pid == pid) return p;
    return nullptr;
}

// Taps have no order list of their own, so every object is looked at. createProcessTap() keeps the
// UIDs unique, which makes the map order irrelevant.
SimTap* SimulatedHardware::Impl::tapByUID(std::string_view uid) {
    for (auto& [id, o] : objects)
        if (o->kind == SimObject::Kind::tap && static_cast<SimTap*>(o.get())->uid == uid)
            return static_cast<SimTap*>(o.get());
    return nullptr;
}

// Returns null when nothing applies. The pointer leads into faults and holds only until that entry
// is removed.
const PropertyFault* SimulatedHardware::Impl::fault(AudioObjectID id, const AudioObjectPropertyAddress& address) const {
    auto matches = [&](const AudioObjectPropertyAddress& a) {
        auto it = faults.find({id, a});
        return it == faults.end() ? nullptr : &it->second;
    };
    // Goes from narrow to broad: the exact address, any element, any scope, then both. A fault on
    // output with the wildcard element hits elements 1 and 2 there but not the input, and a fault
    // set for element 1 exactly wins over it.
    if (auto* f = matches(address)) return f;
    if (auto* f = matches({address.selector, address.scope, HALElement::wildcard})) return f;
    if (auto* f = matches({address.selector, HALScope::wildcard, address.element})) return f;
    return matches({address.selector, HALScope::wildcard, HALElement::wildcard});
}

// Only queues. The outermost transaction posts the batch in this order, and the same address
// queued twice stays in it twice.
void SimulatedHardware::Impl::changed(AudioObjectID id, const AudioObjectPropertyAddress& address) {
    pendingChanges.emplace_back(id, address);
}

// Takes ownership, gives the device the next ID and announces the new list. The caller must hold a
// transaction, since the notice goes out when that ends.
AudioObjectID SimulatedHardware::Impl::insertDevice(std::unique_ptr<SimDevice> device) {
    const AudioObjectID id = nextObjectID++;
    device->id = id;
    objects.emplace(id, std::move(device));
    deviceOrder.push_back(id);
    changed(kAudioObjectSystemObject, {HALSelector::devices});
    return id;
}

// Tears the device down from the inside out: first its procs, then its runner, then the object. An
// unknown ID does nothing.
void SimulatedHardware::Impl::eraseDevice(AudioObjectID id) {
    SimDevice* gone = device(id);
    if (!gone) return;
    while (!gone->procs.empty()) retireProc(*gone, gone->procs.back());
    stopRunner(*gone);
    // Aggregates keep their composition and lose the streams of the device.
    for (AudioObjectID other : deviceOrder) {
        // This has to happen while the device still exists, because gone->uid is needed to find
        // the aggregates that include it.
        SimDevice* d = device(other);
        if (!d || !d->includes(gone->uid)) continue;
        changed(other, {HALSelector::streamConfiguration, HALScope::input});
        changed(other, {HALSelector::streamConfiguration, HALScope::output});
    }
    // From here on gone is dangling, and the code below works with the ID alone.
    objects.erase(id);
    deviceOrder.erase(std::remove(deviceOrder.begin(), deviceOrder.end(), id), deviceOrder.end());
    changed(kAudioObjectSystemObject, {HALSelector::devices});

    // The system moves a lost default to the first remaining device that can take its place.
    auto replace = [&](AudioObjectID& current, std::uint32_t selector, std::uint32_t scope) {
        if (current != id) return;
        // Stays unknown when no device qualifies, and that loss is announced too.
        current = kAudioObjectUnknown;
        for (AudioObjectID candidate : deviceOrder) {
            SimDevice* d = device(candidate);
            // Only hardware with channels in the wanted direction qualifies. If the remaining
            // hardware has 0, 2 and 2 output channels in that order, the second device becomes the
            // default output.
            if (d && d->role == SimDevice::Role::hardware && streamConfiguration(*d, scope).totalChannels() > 0) {
                current = candidate;
                break;
            }
        }
        changed(kAudioObjectSystemObject, {selector});
    };
    replace(defaultOutput, HALSelector::defaultOutputDevice, HALScope::output);
    replace(defaultSystemOutput, HALSelector::defaultSystemOutputDevice, HALScope::output);
    replace(defaultInput, HALSelector::defaultInputDevice, HALScope::input);
}

// --- Simulation face ---------------------------------------------------------------------------------

SimulatedHardware& SimulatedHardware::shared() {
    // Created on first use and destroyed at process exit, where the destructor runs reset() and
    // the end of its transaction joins the device threads.
    static SimulatedHardware instance;
    return instance;
}

SimulatedHardware::SimulatedHardware() : impl_(std::make_unique<Impl>()) { impl_->epoch = Clock::now(); }
// Device threads must be joined before the process ends.
SimulatedHardware::~SimulatedHardware() { reset(); }

// Brings everything back to an empty machine with both permissions authorized. The closing work of
// the transaction waits for the awaited cycles and joins the retired runners.
void SimulatedHardware::reset() {
    Impl::Transaction tx(*impl_);
    // Procs and runners are retired while their devices exist; clearing objects first would leave
    // device() with nothing to find.
    for (AudioObjectID id : impl_->deviceOrder) {
        SimDevice* d = impl_->device(id);
        if (!d) continue;
        while (!d->procs.empty()) impl_->retireProc(*d, d->procs.back());
        impl_->stopRunner(*d);
    }
    impl_->listeners.clear();
    // nextObjectID is left alone, so an ID kept from before the reset never names a new object.
    impl_->objects.clear();
    impl_->deviceOrder.clear();
    impl_->processOrder.clear();
    impl_->defaultOutput = impl_->defaultInput = impl_->defaultSystemOutput = kAudioObjectUnknown;
    impl_->driverPlugIn = kAudioObjectUnknown;
    impl_->keptDriverConfiguration.reset();
    impl_->permission = Permission::authorized;
    impl_->microphonePermission = Permission::authorized;
    impl_->microphoneGrantedWhenAsked = true;
    impl_->faults.clear();
    // Drops failures that were armed but never used, so they cannot strike after the reset.
    impl_->nextAggregateFailure = impl_->nextTapFailure = impl_->nextIOProcFailure = impl_->nextStartFailure =
        std::nullopt;
    impl_->counters = {};
    impl_->writeLog.clear();
    // Retiring and clearing may have queued notices about objects that are gone, so the queue is
    // emptied last, before the transaction would post it.
    impl_->pendingChanges.clear();
    clearCallsFromIOBlocks();
    impl_->epoch = Clock::now();
}

void SimulatedHardware::installDefaultHardware() {
    // The calls below nest in this transaction, so the whole set of devices and defaults is
    // announced in one batch.
    Impl::Transaction tx(*impl_);
    SimulatedDeviceSpec mic;
    mic.uid = "BuiltInMicrophoneDevice";
    mic.name = "Eingebautes Mikrofon";
    mic.inputStreams = {1};
    mic.inputVolume = SimulatedDeviceSpec::masterVolume(0.75f);
    addDevice(mic);

    SimulatedDeviceSpec speakers;
    speakers.uid = "BuiltInSpeakerDevice";
    speakers.name = "Eingebaute Lautsprecher";
    speakers.outputStreams = {2};
    speakers.outputVolume = SimulatedDeviceSpec::masterVolume(0.5f);
    speakers.outputMute = SimulatedControl{0.0f, true};
    addDevice(speakers);

    SimulatedDeviceSpec headset;
    headset.uid = "USBAudio:0d8c:0014:Headset:1";
    headset.name = "USB-Headset";
    headset.transport = HALTransport::usb;
    headset.inputStreams = {1};
    headset.outputStreams = {2};
    // Per-channel controls: the headset answers on element 1 for input and on 1 and 2 for output,
    // but not on the main element.
    headset.inputVolume = SimulatedDeviceSpec::channelVolumes(1, 0.8f);
    headset.outputVolume = SimulatedDeviceSpec::channelVolumes(2, 0.6f);
    headset.outputMute = SimulatedControl{0.0f, true};
    // One continuous range, so 44100 is accepted although it is not listed.
    headset.sampleRateRanges = {{8000, 48000}};
    addDevice(headset);

    SimulatedDeviceSpec display;
    display.uid = "HDMIAudio:Display:4C2D0F1E";
    display.name = "HDMI-Monitor";
    display.transport = HALTransport::hdmi;
    display.outputStreams = {2};
    addDevice(display);

    SimulatedDeviceSpec headphones;
    headphones.uid = "A4-77-F3-1C-20-9B:output";
    headphones.name = "Bluetooth-Kopfhörer";
    headphones.transport = HALTransport::bluetooth;
    headphones.outputStreams = {2};
    headphones.outputVolume = SimulatedDeviceSpec::masterVolume(0.4f);
    // Equal ends leave a single possible rate.
    headphones.sampleRateRanges = {{48000, 48000}};
    headphones.bufferFrameSize = 1024;
    addDevice(headphones);

    // Defaults are looked up by UID, so they can be set only after the devices have been added.
    setDefaultOutputDevice(speakers.uid);
    setDefaultSystemOutputDevice(speakers.uid);
    setDefaultInputDevice(mic.uid);

    // The program itself is an audio client, as it is on a real system once it plays.
    SimulatedProcessSpec self;
    // The real pid of this process, so looking up the program's own pid finds a process object.
    self.pid = static_cast<std::int32_t>(::getpid());
    self.bundleID = "design.kelvane.ferrowave";
    self.localizedName = "Ferrowave";
    self.applicationBundleID = self.bundleID;
    startProcess(self);
}

AudioObjectID SimulatedHardware::addDevice(const SimulatedDeviceSpec& description) {
    Impl::Transaction tx(*impl_);
    auto d = std::make_unique<SimDevice>();
    // Assigns only the description part of the device; the simulation's own fields keep their
    // initial values.
    static_cast<SimulatedDeviceSpec&>(*d) = description;
    // One signal per input channel. This must follow the copy above because the count comes from
    // the input streams just assigned.
    d->inputSignals.resize(d->inputChannelCount());
    return impl_->insertDevice(std::move(d));
}

// False means that no device has this UID and nothing has changed.
bool SimulatedHardware::removeDevice(std::string_view uid) {
    Impl::Transaction tx(*impl_);
    SimDevice* d = impl_->deviceByUID(uid);
    if (!d) return false;
    impl_->eraseDevice(d->id);
    return true;
}

std::optional<AudioObjectID> SimulatedHardware::deviceID(std::string_view uid) const {
    Impl::Transaction tx(*impl_, Impl::Transaction::RunState::unchanged);
    SimDevice* d = impl_->deviceByUID(uid);
    return d ? std::optional<AudioObjectID>(d->id) : std::nullopt;
}

namespace {
// An unknown UID becomes kAudioObjectUnknown and so clears the default, which write() allows only
// from outside. A device without channels in the needed direction leaves the default as it was.
void setDefault(SimulatedHardware::Impl& impl, std::string_view uid, std::uint32_t selector) {
    SimulatedHardware::Impl::Transaction tx(impl);
    SimDevice* d = impl.deviceByUID(uid);
    impl.write(kAudioObjectSystemObject, {selector}, d ? d->id : kAudioObjectUnknown, /*fromOutside=*/true);
}
}  // namespace

void SimulatedHardware::setDefaultOutputDevice(std::string_view uid) {
    setDefault(*impl_, uid, HALSelector::defaultOutputDevice);
}

void SimulatedHardware::setDefaultInputDevice(std::string_view uid) {
    setDefault(*impl_, uid, HALSelector::defaultInputDevice);
}

void SimulatedHardware::setDefaultSystemOutputDevice(std::string_view uid) {
    setDefault(*impl_, uid, HALSelector::defaultSystemOutputDevice);
}

void SimulatedHardware::changeProperty(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                       PropertyValue value) {
    // Goes through write() like a client call but without the settable check. The status is
    // dropped, so an address the object does not have changes nothing.
    Impl::Transaction tx(*impl_);
    impl_->write(object, address, value, /*fromOutside=*/true);
}

void SimulatedHardware::setRunningElsewhere(std::string_view uid, bool running) {
    Impl::Transaction tx(*impl_);
    // Nothing is announced here; the end of the transaction goes over the run state. An unknown
    // UID is ignored.
    if (SimDevice* d = impl_->deviceByUID(uid)) d->runningElsewhere = running;
}

void SimulatedHardware::setDeviceStalled(std::string_view uid, bool stalled) {
    Impl::Transaction tx(*impl_);
    if (SimDevice* d = impl_->deviceByUID(uid)) d->stalled = stalled;
}

void SimulatedHardware::pauseDeviceIO(std::string_view uid, Duration pause) {
    Impl::Transaction tx(*impl_);
    // Counted from now: a second call replaces the earlier end time and does not add to it.
    if (SimDevice* d = impl_->deviceByUID(uid)) d->ioPausedUntil = Clock::now() + pause;
}

void SimulatedHardware::injectFault(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    PropertyFault fault) {
    Impl::Transaction tx(*impl_);
    // A second fault on the same address replaces the first. The address may hold wildcards, which
    // fault() tries after the exact match.
    impl_->faults[{object, address}] = fault;
}

void SimulatedHardware::clearFaults() {
    Impl::Transaction tx(*impl_);
    impl_->faults.clear();
}

std::vector<PropertyWrite> SimulatedHardware::writes() const {
    Impl::Transaction tx(*impl_, Impl::Transaction::RunState::unchanged);
    // Returns a copy made under the lock, so later writes do not reach the caller's list.
    return impl_->writeLog;
}

void SimulatedHardware::clearWrites() {
    Impl::Transaction tx(*impl_);
    impl_->writeLog.clear();
}

std::vector<std::string> SimulatedHardware::callsFromIOBlocks() const {
    // Reads atomics and takes no lock, unlike the other queries. The count may exceed the number
    // of slots, so the loop is bounded by both.
    const std::size_t count = impl_->ioBlockCallCount.load(std::memory_order_acquire);
    std::vector<std::string> calls;
    for (std::size_t i = 0; i < count && i < impl_->ioBlockCalls.size(); ++i)
        if (const char* call = impl_->ioBlockCalls[i].load(std::memory_order_acquire))
            calls.emplace_back(call);
    // With three more calls than slots the list ends in "… 3 more".
    if (count > impl_->ioBlockCalls.size())
        calls.push_back("… " + std::to_string(count - impl_->ioBlockCalls.size()) + " more");
    return calls;
}

void SimulatedHardware::clearCallsFromIOBlocks() {
    // Names are cleared before the count, whose release store makes the empty slots visible to a
    // reader that sees the zero.
    for (auto& call : impl_->ioBlockCalls) call.store(nullptr, std::memory_order_relaxed);
    impl_->ioBlockCallCount.store(0, std::memory_order_release);
}

void SimulatedHardware::setSystemAudioPermission(Permission permission) {
    Impl::Transaction tx(*impl_);
    impl_->permission = permission;
}

void SimulatedHardware::setMicrophonePermission(Permission permission, bool grantedWhenAsked) {
    Impl::Transaction tx(*impl_);
    impl_->microphonePermission = permission;
    // Matters only while the permission is notDetermined; privacyRequest() then turns it into
    // authorized or denied.
    impl_->microphoneGrantedWhenAsked = grantedWhenAsked;
}

void SimulatedHardware::failNextAggregateCreation(OSStatus status) {
    Impl::Transaction tx(*impl_);
    impl_->nextAggregateFailure = status;
}

void SimulatedHardware::failNextProcessTapCreation(OSStatus status) {
    Impl::Transaction tx(*impl_);
    // Stays armed until the next creation that gets past the IO block check takes it. A second
    // call before that replaces the status.
    impl_->nextTapFailure = status;
}

void SimulatedHardware::failNextIOProcCreation(OSStatus status) {
    Impl::Transaction tx(*impl_);
    impl_->nextIOProcFailure = status;
}

void SimulatedHardware::failNextDeviceStart(OSStatus status) {
    Impl::Transaction tx(*impl_);
    impl_->nextStartFailure = status;
}

SimulatedHardware::Counters SimulatedHardware::counters() const {
    Impl::Transaction tx(*impl_, Impl::Transaction::RunState::unchanged);
    // A copy, so two snapshots can be compared to see what happened in between.
    return impl_->counters;
}

}  // namespace fw
