// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>

#include "CoreAudio/AggregateDescription.hpp"
#include "CoreAudio/PropertySets.hpp"
#include "CoreAudio/SimulatedHardwareImpl.hpp"

// How the simulated objects answer property reads and writes.

namespace fw {
namespace {

using PropertySets::isIOScope;

// Gives null when the value holds another type. Nothing is converted: a signed integer does not
// pass for std::uint32_t. The write paths turn null into an error status.
template <typename T>
const T* as(const PropertyValue& value) {
    return std::get_if<T>(&value);
}


}  // namespace

// --- Existence ---------------------------------------------------------------------------------------

bool SimulatedHardware::Impl::exists(AudioObjectID id, const AudioObjectPropertyAddress& a) {
    // read(), settable() and write() all ask this first. Their later lookups with at() and their
    // dereferences of optional values rely on the answer, so a looser rule here needs matching
    // checks there.
    if (id == kAudioObjectSystemObject) return PropertySets::onSystemObject(a.selector);
    if (SimPlugIn* p = plugIn(id)) {
        // Present only while a version is set, which is what lets read() dereference it.
        if (a.selector == fourCC("nver")) return p->version.has_value();
        return a.selector == fourCC("ncfg");
    }
    if (process(id)) {
        return a.selector == HALSelector::processPID || a.selector == HALSelector::processBundleID ||
               a.selector == HALSelector::processIsRunning;
    }
    // A tap ends here: its ID names an object but no device, so its properties are reported as
    // unknown and not as a bad object.
    SimDevice* d = device(id);
    if (!d) return false;
    // For these selectors neither scope nor element is checked.
    if (PropertySets::onEveryDevice(a.selector)) return true;
    switch (a.selector) {
        case HALSelector::aggregateTapList:
        case HALSelector::aggregateComposition: return d->isAggregate();
        case HALSelector::ioProcStreamUsage: return isIOScope(a.scope);
        case HALSelector::streamConfiguration: return isIOScope(a.scope);
        // The scope must have a volume map and the map must hold the element. A device made with
        // channelVolumes(2, ...) has elements 1 and 2, so asking for element 0 fails.
        case HALSelector::volumeScalar: {
            auto* elements = d->volumes(a.scope);
            return elements && elements->count(a.element) > 0;
        }
        // Three conditions: the scope has a mute slot, the slot is filled, and the main element is
        // asked for. There is no mute per channel.
        case HALSelector::mute: {
            auto* control = d->muteControl(a.scope);
            return control && control->has_value() && a.element == HALElement::main;
        }
        // Play-through controls sit in a scope of their own and are looked up by element there.
        case HALSelector::playThru: return a.scope == HALScope::playThrough && d->playThru.count(a.element) > 0;
        case HALSelector::sysfsPath: return !d->sysfsPath.empty();
        default: return false;
    }
}

// --- Reads -------------------------------------------------------------------------------------------

OSStatus SimulatedHardware::Impl::read(AudioObjectID id, const AudioObjectPropertyAddress& a,
                                       const PropertyQualifier& qualifier, PropertyValue& out) {
    // The system object is let through by its ID. An unknown ID gives badObject, and a known
    // object without the property gives unknownProperty.
    if (!object(id) && id != kAudioObjectSystemObject) return HALStatus::badObject;
    if (!exists(id, a)) return HALStatus::unknownProperty;

    if (id == kAudioObjectSystemObject) {
        switch (a.selector) {
            case HALSelector::devices:
                // Counts successful reads of the device list; SimulatedHardware::counters() hands
                // the number out.
                ++counters.deviceListReads;
                out = deviceOrder;
                return HALStatus::noError;
            case HALSelector::defaultOutputDevice: out = defaultOutput; return HALStatus::noError;
            case HALSelector::defaultInputDevice: out = defaultInput; return HALStatus::noError;
            case HALSelector::defaultSystemOutputDevice: out = defaultSystemOutput; return HALStatus::noError;
            case HALSelector::processObjectList: out = processOrder; return HALStatus::noError;
            // The pid arrives in the qualifier, and a qualifier of another type is a size error. A
            // pid without a process object is no error: the call succeeds and yields
            // kAudioObjectUnknown.
            case HALSelector::translatePIDToProcessObject: {
                const auto* pid = std::get_if<std::int32_t>(&qualifier);
                if (!pid) return HALStatus::badPropertySize;
                SimProcess* p = processByPID(*pid);
                out = p ? p->id : AudioObjectID{kAudioObjectUnknown};
                return HALStatus::noError;
            }
            // Works like the pid translation, with a string qualifier: an unknown UID succeeds
            // with kAudioObjectUnknown.
            case HALSelector::translateUIDToDevice: {
                const auto* uid = std::get_if<std::string>(&qualifier);
                if (!uid) return HALStatus::badPropertySize;
                SimDevice* d = deviceByUID(*uid);
                out = d ? d->id : AudioObjectID{kAudioObjectUnknown};
                return HALStatus::noError;
            }
            // Only the driver's bundle ID can be found, and only while its plug-in object is
            // present. Other IDs succeed with kAudioObjectUnknown.
            case HALSelector::translateBundleIDToPlugIn: {
                const auto* bundleID = std::get_if<std::string>(&qualifier);
                if (!bundleID) return HALStatus::badPropertySize;
                const bool isDriver = *bundleID == SimulatedHardware::driverBundleID && driverPlugIn != 0;
                out = isDriver ? driverPlugIn : AudioObjectID{kAudioObjectUnknown};
                return HALStatus::noError;
            }
        }
        // Reached by selectors that exists() accepts for the system object but that have no case
        // above.
        return HALStatus::unknownProperty;
    }

    if (SimPlugIn* p = plugIn(id)) {
        // exists() has made sure that the version has a value.
        if (a.selector == fourCC("nver")) out = *p->version;
        else out = p->configuration;
        return HALStatus::noError;
    }

    // exists() lets only three selectors through for a process, so the last branch is always
    // processIsRunning, given as 0 or 1.
    if (SimProcess* p = process(id)) {
        if (a.selector == HALSelector::processPID) out = p->program.pid;
        else if (a.selector == HALSelector::processBundleID) out = p->program.bundleID;
        else out = std::uint32_t{p->program.playing};
        return HALStatus::noError;
    }

    // System object, plug-ins and processes have returned by now and exists() turns taps away, so
    // the ID must be a device and the pointer is not null.
    SimDevice& d = *device(id);
    switch (a.selector) {
        case HALSelector::deviceUID: out = d.uid; break;
        case HALSelector::name: out = d.name; break;
        case HALSelector::streamConfiguration: out = streamConfiguration(d, a.scope); break;
        case HALSelector::nominalSampleRate: out = deviceRate(d); break;
        case HALSelector::aggregateTapList: out = d.tapUIDs; break;
        case HALSelector::aggregateComposition:
            // Built afresh from the current tap list and the stored dictionary, so a tap list
            // written later shows up in the next read.
            out = AggregateDescription{.tapUIDs = d.tapUIDs, .dictionary = d.description}.composition();
            break;
        // The qualifier names the IOProc whose usage is wanted. A missing or mistyped qualifier is
        // a size error, and an IOProc that is not on this device gives badObject.
        case HALSelector::ioProcStreamUsage: {
            const auto* procID = std::get_if<AudioDeviceIOProcID>(&qualifier);
            if (!procID) return HALStatus::badPropertySize;
            auto it = std::find_if(d.procs.begin(), d.procs.end(), [&](const auto& p) { return p->id == *procID; });
            if (it == d.procs.end()) return HALStatus::badObject;
            // The usage is sized by the streams the device has now in this scope, not by a count
            // remembered from when the IOProc was created.
            out = streamUsage(*procID, a.scope, streamConfiguration(d, a.scope).channelsPerStream.size(),
                              (*it)->inputStreamOn);
            break;
        }
        case HALSelector::availableNominalSampleRates: out = d.sampleRateRanges; break;
        case HALSelector::transportType: out = d.transport; break;
        case HALSelector::sysfsPath:
            if (d.sysfsPath.empty()) return HALStatus::unknownProperty;
            out = d.sysfsPath;
            break;
        // Pointer and element need no check here because exists() found both for this very scope
        // and element.
        case HALSelector::volumeScalar: out = d.volumes(a.scope)->at(a.element).value; break;
        // Controls hold floats, and clients see 0 or 1: a stored 0.0 reads as 0 and anything else
        // as 1.
        case HALSelector::mute: out = std::uint32_t{(*d.muteControl(a.scope))->value != 0.0f}; break;
        case HALSelector::playThru: out = std::uint32_t{d.playThru.at(a.element).value != 0.0f}; break;
        case HALSelector::deviceIsRunningSomewhere: out = std::uint32_t{isRunningSomewhere(d)}; break;
        // A removed device has no object and has already failed with badObject, so a device that
        // gets this far is alive.
        case HALSelector::deviceIsAlive: out = std::uint32_t{1}; break;
        case HALSelector::bufferFrameSize: out = d.bufferFrameSize; break;
        default: return HALStatus::unknownProperty;
    }
    return HALStatus::noError;
}

// --- Settable ----------------------------------------------------------------------------------------

OSStatus SimulatedHardware::Impl::settable(AudioObjectID id, const AudioObjectPropertyAddress& a, bool& out) {
    // Both error exits leave out untouched, so a caller that ignores the status must give it a
    // value beforehand, as write() does.
    if (!object(id) && id != kAudioObjectSystemObject) return HALStatus::badObject;
    if (!exists(id, a)) return HALStatus::unknownProperty;
    out = false;
    if (id == kAudioObjectSystemObject) {
        out = a.selector == HALSelector::defaultOutputDevice || a.selector == HALSelector::defaultInputDevice ||
              a.selector == HALSelector::defaultSystemOutputDevice;
        return HALStatus::noError;
    }
    if (plugIn(id)) {
        // The configuration is the only part of a plug-in that clients may write. The version
        // changes only from outside.
        out = a.selector == fourCC("ncfg");
        return HALStatus::noError;
    }
    // out is still false: clients can read the properties of a process but not set them.
    if (process(id)) return HALStatus::noError;
    SimDevice& d = *device(id);
    switch (a.selector) {
        // These two are settable wherever they exist, and exists() limits the tap list to
        // aggregates.
        case HALSelector::aggregateTapList:
        case HALSelector::ioProcStreamUsage: out = true; break;
        case HALSelector::bufferFrameSize: out = d.bufferFrameSizeSettable; break;
        // Each control carries its own flag, so one element can be settable while another on the
        // same device is not.
        case HALSelector::volumeScalar: out = d.volumes(a.scope)->at(a.element).settable; break;
        case HALSelector::mute: out = (*d.muteControl(a.scope))->settable; break;
        case HALSelector::playThru: out = d.playThru.at(a.element).settable; break;
        // An aggregate refuses a rate change even when its own flag would allow it.
        case HALSelector::nominalSampleRate: out = d.sampleRateSettable && !d.isAggregate(); break;
        default: break;
    }
    return HALStatus::noError;
}

// --- Writes ------------------------------------------------------------------------------------------

OSStatus SimulatedHardware::Impl::write(AudioObjectID id, const AudioObjectPropertyAddress& a,
                                        const PropertyValue& value, bool fromOutside) {
    if (!object(id) && id != kAudioObjectSystemObject) return HALStatus::badObject;
    if (!exists(id, a)) return HALStatus::unknownProperty;
    // fromOutside marks a change made by the simulated world, such as changeProperty() or the
    // setDefault functions, and skips the settable check. The status of settable() can be dropped
    // because the same two checks have just passed.
    if (!fromOutside) {
        bool canSet = false;
        settable(id, a, canSet);
        if (!canSet) return HALStatus::illegalOperation;
    }

    if (id == kAudioObjectSystemObject) {
        const bool isDefault = a.selector == HALSelector::defaultOutputDevice ||
                               a.selector == HALSelector::defaultInputDevice ||
                               a.selector == HALSelector::defaultSystemOutputDevice;
        if (!isDefault) {
            // The lists are the system's own: a change from outside is only announced to the listeners.
            if (!fromOutside) return HALStatus::illegalOperation;
            changed(id, {a.selector});
            return HALStatus::noError;
        }
        // Object IDs travel as plain std::uint32_t values.
        const auto* target = as<std::uint32_t>(value);
        if (!target) return HALStatus::badPropertySize;
        SimDevice* d = device(*target);
        // The direction decides who qualifies. A device with input streams only cannot become the
        // default output, and this holds for changes from outside as well.
        const std::uint32_t scope =
            a.selector == HALSelector::defaultInputDevice ? HALScope::input : HALScope::output;
        if (*target != kAudioObjectUnknown && (!d || streamConfiguration(*d, scope).totalChannels() == 0))
            return HALStatus::illegalOperation;
        // Clearing a default is left to changes from outside; a client has to name a device.
        if (*target == kAudioObjectUnknown && !fromOutside) return HALStatus::illegalOperation;
        AudioObjectID& slot = a.selector == HALSelector::defaultOutputDevice  ? defaultOutput
                              : a.selector == HALSelector::defaultInputDevice ? defaultInput
                                                                              : defaultSystemOutput;
        // Writing the current default again succeeds without a notice.
        if (slot != *target) {
            slot = *target;
            changed(id, {a.selector});
        }
        return HALStatus::noError;
    }

    if (SimPlugIn* p = plugIn(id)) {
        // Only changes from outside get here, since settable() refuses clients. A plug-in without
        // a version cannot be given one this way because exists() has already said no.
        if (a.selector == fourCC("nver")) {
            const auto* text = as<std::string>(value);
            if (!text) return HALStatus::badPropertySize;
            p->version = *text;
            changed(id, {a.selector});
            return HALStatus::noError;
        }
        const auto* config = as<PlistValue>(value);
        // A value of the wrong type and a plist that is not a dictionary get the same status, and
        // the old configuration stays.
        if (!config || !config->isDictionary()) return HALStatus::illegalOperation;
        p->configuration = *config;
        // Queued before the devices are dealt with, so listeners get the notice for the
        // configuration ahead of the ones publishDriverDevices() may queue.
        changed(id, {a.selector});
        publishDriverDevices(*config);
        return HALStatus::noError;
    }

    // Holds for changes from outside too. Process objects change through startProcess() and
    // setProcessPlaying().
    if (process(id)) return HALStatus::illegalOperation;

    SimDevice& d = *device(id);
    // Stores a new value and tells the listeners, when it is new.
    auto store = [&](auto& field, const auto& newValue) {
        if (field == newValue) return;
        field = newValue;
        // The notice carries the address as it was written, with its scope and element.
        changed(id, a);
    };
    auto setControl = [&](SimulatedControl& control, float newValue) { store(control.value, newValue); };
    switch (a.selector) {
        case HALSelector::volumeScalar: {
            const auto* v = as<float>(value);
            if (!v) return HALStatus::badPropertySize;
            // Clamped before the comparison: writing 1.7 to a control that stands at 1.0 is no
            // change and sends no notice.
            setControl(d.volumes(a.scope)->at(a.element), std::clamp(*v, 0.0f, 1.0f));
            return HALStatus::noError;
        }
        case HALSelector::mute:
        case HALSelector::playThru: {
            const auto* v = as<std::uint32_t>(value);
            if (!v) return HALStatus::badPropertySize;
            // The mute slot is a pointer to an optional, hence the double dereference; exists()
            // has checked both levels.
            SimulatedControl& control =
                a.selector == HALSelector::mute ? **d.muteControl(a.scope) : d.playThru.at(a.element);
            // Every nonzero value becomes 1.0, so writing 2 to a control that is already on sends
            // no notice.
            setControl(control, *v != 0 ? 1.0f : 0.0f);
            return HALStatus::noError;
        }
        case HALSelector::nominalSampleRate: {
            const auto* rate = as<double>(value);
            if (!rate) return HALStatus::badPropertySize;
            // Both ends of a range count. {8000, 48000} accepts 44100, while {48000, 48000}
            // accepts nothing but 48000. With no ranges, no rate is supported.
            const bool supported = std::any_of(d.sampleRateRanges.begin(), d.sampleRateRanges.end(),
                                               [&](const AudioValueRange& r) { return *rate >= r.minimum && *rate <= r.maximum; });
            // A change from outside may set a rate that the ranges do not contain.
            if (!supported && !fromOutside) return HALStatus::unsupportedFormat;
            store(d.sampleRate, *rate);
            return HALStatus::noError;
        }
        case HALSelector::bufferFrameSize: {
            const auto* frames = as<std::uint32_t>(value);
            if (!frames) return HALStatus::badPropertySize;
            // Clients are held to 15 through 8192 frames, both included: 15 is accepted and 14 is
            // refused. Changes from outside skip the limits.
            if (!fromOutside && (*frames < 15 || *frames > 8192)) return HALStatus::illegalOperation;
            store(d.bufferFrameSize, *frames);
            return HALStatus::noError;
        }
        // settable() refuses clients for the name, the transport type and the list of rates, so
        // these cases serve changes from outside only.
        case HALSelector::name: {
            const auto* text = as<std::string>(value);
            if (!text) return HALStatus::badPropertySize;
            store(d.name, *text);
            return HALStatus::noError;
        }
        case HALSelector::transportType: {
            const auto* code = as<std::uint32_t>(value);
            if (!code) return HALStatus::badPropertySize;
            store(d.transport, *code);
            return HALStatus::noError;
        }
        case HALSelector::availableNominalSampleRates: {
            const auto* ranges = as<std::vector<AudioValueRange>>(value);
            if (!ranges) return HALStatus::badPropertySize;
            store(d.sampleRateRanges, *ranges);
            return HALStatus::noError;
        }
        case HALSelector::deviceIsRunningSomewhere: {
            const auto* running = as<std::uint32_t>(value);
            if (!running) return HALStatus::badPropertySize;
            // Sets only the share of other programs; the value clients read comes from
            // isRunningSomewhere(). No notice is queued here, because the run state is gone over
            // when the outermost transaction ends.
            d.runningElsewhere = *running != 0;
            return HALStatus::noError;
        }
        case HALSelector::aggregateTapList: {
            const auto* uids = as<std::vector<std::string>>(value);
            if (!uids) return HALStatus::badPropertySize;
            // The order counts: the same UIDs in another sequence are a change. The UIDs are not
            // checked against existing taps.
            if (d.tapUIDs != *uids) {
                d.tapUIDs = *uids;
                changed(id, {a.selector});
                // The taps of an aggregate bear on its input side, so listeners to the input
                // streams are told along with those to the list.
                changed(id, {HALSelector::streamConfiguration, HALScope::input});
            }
            return HALStatus::noError;
        }
        case HALSelector::ioProcStreamUsage: {
            const auto* usage = as<IOProcStreamUsage>(value);
            if (!usage) return HALStatus::badPropertySize;
            auto it = std::find_if(d.procs.begin(), d.procs.end(), [&](const auto& p) { return p->id == usage->ioProc; });
            if (it == d.procs.end()) return HALStatus::badObject;
            // One flag stands for the input side of the IOProc. Usage written for another scope is
            // accepted and changes nothing.
            if (a.scope == HALScope::input) (*it)->inputStreamOn = usage->streamIsOn;
            return HALStatus::noError;
        }
        // Reached by properties that exist but cannot be written even from outside, such as the
        // device UID.
        default: return HALStatus::illegalOperation;
    }
}

}  // namespace fw
