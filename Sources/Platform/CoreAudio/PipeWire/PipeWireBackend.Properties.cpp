// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>
#include <cmath>
#include <string>

#include "CoreAudio/PipeWire/PipeWireBackendImpl.hpp"
#include "CoreAudio/CompanionDriver.hpp"
#include "CoreAudio/PropertySets.hpp"

// How the PipeWire back end's objects answer property reads and writes.

namespace fw {
namespace {

using PipeWireProperties::DeviceClass;

using PropertySets::isIOScope;

// Gives the value held by the variant, or null when it holds another type. Nothing is converted: a
// write that expects std::uint32_t gets null for a std::int32_t. Most callers in write() answer
// that null with badPropertySize.
template <typename T>
const T* as(const PropertyValue& value) {
    return std::get_if<T>(&value);
}

/// The scope a node device's volume and mute belong to.
std::uint32_t controlScope(DeviceClass kind) { return kind == DeviceClass::source ? HALScope::input : HALScope::output; }

// These two selectors belong to the driver plug-in object: the version can only be read, the
// configuration can also be written, as settable() decides.
constexpr std::uint32_t kVersionSelector = fourCC("nver");
constexpr std::uint32_t kConfigSelector = fourCC("ncfg");

// Builds the metadata value that names a default device. The UID goes inside a JSON string, so an
// unescaped quote in it would end the string early and the session manager could not parse the
// entry.
std::string defaultJSON(const std::string& uid) {
    std::string escaped;
    for (char c : uid) {
        // The backslash goes in before the character it protects: the UID a"b comes out as a\"b,
        // and a\b as a\\b.
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return "{\"name\":\"" + escaped + "\"}";
}

// The kernel's path of the hardware behind a node: ALSA cards carry it on their device ("sysfs.path").
std::optional<std::string> sysfsPathOf(const PipeWireGraph& graph, const PipeWireGraph::Node* node) {
    // A device without a node has no path, so exists() reports sysfsPath as absent for it.
    if (!node) return std::nullopt;
    const auto deviceID = PipeWireProperties::integer(node->properties, "device.id");
    // The owner stays null when the node names no device or the graph does not know that device;
    // the search then covers the node's own properties alone.
    const PipeWireGraph::Object* owner = deviceID ? graph.device(static_cast<std::uint32_t>(*deviceID)) : nullptr;
    // The node's own entry wins over the device's. An empty path counts as missing, so an empty
    // entry on the node still lets the device's path through.
    for (const auto* properties : {&node->properties, owner ? &owner->properties : nullptr})
        if (properties)
            if (const auto path = PipeWireProperties::find(*properties, "sysfs.path"); path && !path->empty())
                return std::string(*path);
    return std::nullopt;
}

}  // namespace

// --- Existence ---------------------------------------------------------------------------------------

bool PipeWireBackend::Impl::isObject(AudioObjectID id) {
    // Taps count as objects here although exists() grants them no property. The last test keeps
    // kAudioObjectUnknown from passing as an object should driverPlugIn hold that value.
    return id == kAudioObjectSystemObject || device(id) || process(id) || taps.count(id) ||
           (id != kAudioObjectUnknown && id == driverPlugIn);
}

// The gate in front of read() and settable(), and through settable() of write(). Those methods
// dereference the node, its mute state, the hardware path and the driver version without testing
// them again, so a condition loosened here must be matched by a check there.
bool PipeWireBackend::Impl::exists(AudioObjectID id, const AudioObjectPropertyAddress& a) {
    if (id == kAudioObjectSystemObject) return PropertySets::onSystemObject(a.selector);
    // The configuration can be asked for even before one is stored, while the version exists only
    // as long as driverVersion() has a value.
    if (id != kAudioObjectUnknown && id == driverPlugIn)
        return a.selector == kConfigSelector || (a.selector == kVersionSelector && driverVersion().has_value());
    // A process answers these three selectors whatever the scope or element.
    if (process(id))
        return a.selector == HALSelector::processPID || a.selector == HALSelector::processBundleID ||
               a.selector == HALSelector::processIsRunning;
    // An id that is no device, such as a tap's, ends here. Reading from a tap therefore gives
    // unknownProperty and not badObject.
    PipeWireDevice* d = device(id);
    if (!d) return false;
    if (PropertySets::onEveryDevice(a.selector)) return true;
    switch (a.selector) {
        case HALSelector::aggregateTapList:
        case HALSelector::aggregateComposition:
        case HALSelector::aggregateAwaitedPrograms: return d->isAggregate();
        case HALSelector::ioProcStreamUsage:
        case HALSelector::streamConfiguration: return isIOScope(a.scope);
        case HALSelector::ioProcChannelUsage: return a.scope == HALScope::output;
        case HALSelector::volumeScalar: {
            // Volume exists only in the device's own direction: input for a source, output
            // otherwise. The main element and elements 1 to n are valid for n channels, so a
            // stereo node has 1 and 2 but not 3. An empty list is refused as a whole, which lets
            // read() index the volumes without a bounds check.
            const PipeWireGraph::Node* node = nodeOf(*d);
            return node && a.scope == controlScope(classOf(*d)) && !node->channelVolumes.empty() &&
                   a.element <= node->channelVolumes.size();
        }
        case HALSelector::mute: {
            // Mute is one switch for the whole node, so it is offered on the main element and not
            // per channel. A node that has reported no mute state lacks the property.
            const PipeWireGraph::Node* node = nodeOf(*d);
            return node && a.scope == controlScope(classOf(*d)) && node->mute.has_value() &&
                   a.element == HALElement::main;
        }
        case HALSelector::sysfsPath: return sysfsPathOf(*graph, nodeOf(*d)).has_value();
        case HALSelector::ioRecoveries: return true;
        default: return false;
    }
}

// --- Reads -------------------------------------------------------------------------------------------

OSStatus PipeWireBackend::Impl::read(AudioObjectID id, const AudioObjectPropertyAddress& a,
                                     const PropertyQualifier& qualifier, PropertyValue& out) {
    // An unknown object is told apart from a known object without the property, and everything
    // below relies on both tests. The type placed in out depends on the selector;
    // propertyByteSize() later measures whatever was put there.
    if (!isObject(id)) return HALStatus::badObject;
    if (!exists(id, a)) return HALStatus::unknownProperty;

    if (id == kAudioObjectSystemObject) {
        switch (a.selector) {
            case HALSelector::devices: out = deviceOrder; return HALStatus::noError;
            // Both output selectors share one slot, so they cannot differ; write() announces both
            // for the same reason.
            case HALSelector::defaultOutputDevice:
            case HALSelector::defaultSystemOutputDevice: out = defaultOutput; return HALStatus::noError;
            case HALSelector::defaultInputDevice: out = defaultInput; return HALStatus::noError;
            case HALSelector::processObjectList: out = processOrder; return HALStatus::noError;
            // The qualifier carries the PID. A missing or differently typed one is an error, but a
            // PID without a process is a normal answer: noError with kAudioObjectUnknown. The two
            // translations below follow the same rule.
            case HALSelector::translatePIDToProcessObject: {
                const auto* pid = std::get_if<std::int32_t>(&qualifier);
                if (!pid) return HALStatus::badPropertySize;
                const PipeWireProcess* p = processOfPID(*pid);
                out = p ? p->id : AudioObjectID{kAudioObjectUnknown};
                return HALStatus::noError;
            }
            case HALSelector::translateUIDToDevice: {
                const auto* uid = std::get_if<std::string>(&qualifier);
                if (!uid) return HALStatus::badPropertySize;
                const PipeWireDevice* d = deviceByUID(*uid);
                out = d ? d->id : AudioObjectID{kAudioObjectUnknown};
                return HALStatus::noError;
            }
            case HALSelector::translateBundleIDToPlugIn: {
                const auto* bundleID = std::get_if<std::string>(&qualifier);
                if (!bundleID) return HALStatus::badPropertySize;
                // Only the companion driver's bundle ID leads to an object; any other gives
                // kAudioObjectUnknown with noError.
                out = *bundleID == CompanionDriver::bundleID ? driverPlugIn : AudioObjectID{kAudioObjectUnknown};
                return HALStatus::noError;
            }
        }
        return HALStatus::unknownProperty;
    }
    if (id == driverPlugIn) {
        // The version can be dereferenced because exists() let this selector through only with a
        // version present.
        if (a.selector == kVersionSelector)
            out = *driverVersion();
        else
            out = driverConfiguration.value_or(PlistValue(PlistDictionary{{"devices", PlistArray{}}}));
        return HALStatus::noError;
    }
    if (const PipeWireProcess* p = process(id)) {
        // The last branch needs no test: exists() admits three selectors for a process, and
        // processIsRunning is the one left. It reads as 1 or 0.
        if (a.selector == HALSelector::processPID)
            out = p->program.pid;
        else if (a.selector == HALSelector::processBundleID)
            out = p->program.bundleID;
        else
            out = std::uint32_t{p->playing};
        return HALStatus::noError;
    }

    // The system object, the plug-in and processes have returned by now, and exists() refused
    // taps, so the id must be a device. The node may still be null; the cases that dereference it
    // depend on exists() having found one.
    PipeWireDevice& d = *device(id);
    const PipeWireGraph::Node* node = nodeOf(d);
    switch (a.selector) {
        case HALSelector::deviceUID: out = d.uid; break;
        case HALSelector::name:
            // The live node's name comes first. Without a node, an aggregate gives its own name
            // and any other device the one kept in d.seen, so a device does not turn nameless when
            // its node is absent.
            out = node ? PipeWireProperties::displayName(node->properties, node->serial) : d.isAggregate() ? d.aggregate.name : d.seen.name;
            break;
        case HALSelector::streamConfiguration: out = streamConfiguration(d, a.scope); break;
        // The rate belongs to the graph, so every device reports the same one.
        case HALSelector::nominalSampleRate: out = graphRate(); break;
        case HALSelector::availableNominalSampleRates: {
            std::vector<AudioValueRange> ranges;
            // Rates are separate points and not spans, so each becomes a range with equal ends:
            // 48000 gives {48000, 48000}.
            for (double rate : allowedRates()) ranges.push_back({rate, rate});
            out = std::move(ranges);
            break;
        }
        case HALSelector::transportType: {
            // An aggregate says so even when it has a node of its own. A plain device without a
            // node has no properties to judge by and falls back to built-in.
            if (d.isAggregate() || !node) {
                out = d.isAggregate() ? HALTransport::aggregate : HALTransport::builtIn;
                break;
            }
            const auto deviceID = PipeWireProperties::integer(node->properties, "device.id");
            const PipeWireGraph::Object* owner = deviceID ? graph->device(static_cast<std::uint32_t>(*deviceID)) : nullptr;
            out = PipeWireProperties::transportType(node->properties, owner ? &owner->properties : nullptr);
            break;
        }
        case HALSelector::deviceIsRunningSomewhere: out = std::uint32_t{isRunning(d)}; break;
        // A device that is still awaited keeps its object and its properties but reads as 0 here.
        case HALSelector::deviceIsAlive: out = std::uint32_t{!d.awaiting}; break;
        case HALSelector::bufferFrameSize: out = bufferFrames(d); break;
        case HALSelector::sysfsPath: out = *sysfsPathOf(*graph, node); break;
        case HALSelector::ioRecoveries: out = d.ioRecoveries; break;
        case HALSelector::volumeScalar: {
            const auto& volumes = node->channelVolumes;
            if (a.element == HALElement::main) {
                // The loudest channel, as a mixer with locked channels shows it.
                float loudest = 0;
                // Channels are compared after conversion to the scalar scale, the one callers see:
                // with channels at 0.5 and 0.8 the main element reads 0.8.
                for (float v : volumes) loudest = std::max(loudest, PipeWireProperties::scalarFromLinear(v));
                out = loudest;
            } else {
                // Elements count from 1 and the list from 0. exists() has already refused an
                // element beyond the last channel.
                out = PipeWireProperties::scalarFromLinear(volumes[a.element - 1]);
            }
            break;
        }
        case HALSelector::mute: out = std::uint32_t{*node->mute}; break;
        case HALSelector::aggregateTapList: out = d.aggregate.tapUIDs; break;
        case HALSelector::aggregateAwaitedPrograms: out = d.awaitedPrograms; break;
        case HALSelector::aggregateComposition: out = d.aggregate.composition(); break;
        case HALSelector::ioProcStreamUsage: {
            // The procedure is named by the qualifier: without one the request is malformed, and
            // an id this device does not know gives badObject.
            const auto* procID = std::get_if<AudioDeviceIOProcID>(&qualifier);
            if (!procID) return HALStatus::badPropertySize;
            auto it = std::find_if(d.procs.begin(), d.procs.end(), [&](const auto& p) { return p->id == *procID; });
            if (it == d.procs.end()) return HALStatus::badObject;
            // The count passed is the device's present number of streams in this scope, not the
            // length of the lists stored with the procedure.
            out = streamUsage(*procID, a.scope, streamConfiguration(d, a.scope).channelsPerStream.size(),
                              (*it)->inputStreamOn, (*it)->outputStreamOn);
            break;
        }
        case HALSelector::ioProcChannelUsage: {
            const auto* procID = std::get_if<AudioDeviceIOProcID>(&qualifier);
            if (!procID) return HALStatus::badPropertySize;
            auto it = std::find_if(d.procs.begin(), d.procs.end(), [&](const auto& p) { return p->id == *procID; });
            if (it == d.procs.end()) return HALStatus::badObject;
            // Every channel is on until the procedure says otherwise.
            IOProcStreamUsage usage{*procID, std::vector<bool>(streamConfiguration(d, a.scope).totalChannels(), true)};
            const std::vector<bool>& on = (*it)->outputChannelOn;
            // The stored list may differ in length from the present channel count. With four
            // channels and a stored {off, on}, the answer is {off, on, on, on}; stored entries
            // beyond the last channel are left out.
            for (std::size_t c = 0; c < usage.streamIsOn.size() && c < on.size(); ++c) usage.streamIsOn[c] = on[c];
            out = std::move(usage);
            break;
        }
        default: return HALStatus::unknownProperty;
    }
    return HALStatus::noError;
}

// --- Settable ----------------------------------------------------------------------------------------

OSStatus PipeWireBackend::Impl::settable(AudioObjectID id, const AudioObjectPropertyAddress& a, bool& out) {
    if (!isObject(id)) return HALStatus::badObject;
    if (!exists(id, a)) return HALStatus::unknownProperty;
    // Cleared before any branch, so a property that can only be read returns noError with false.
    // An error status is kept for a missing object or property.
    out = false;
    if (id == kAudioObjectSystemObject) {
        out = a.selector == HALSelector::defaultOutputDevice || a.selector == HALSelector::defaultInputDevice ||
              a.selector == HALSelector::defaultSystemOutputDevice;
        return HALStatus::noError;
    }
    if (id == driverPlugIn) {
        out = a.selector == kConfigSelector;
        return HALStatus::noError;
    }
    // Every property of a process is read-only; out stays false.
    if (process(id)) return HALStatus::noError;
    const PipeWireDevice& d = *device(id);
    switch (a.selector) {
        case HALSelector::aggregateTapList:
        case HALSelector::aggregateAwaitedPrograms:
        case HALSelector::ioProcStreamUsage:
        case HALSelector::ioProcChannelUsage:
        case HALSelector::bufferFrameSize:
        case HALSelector::volumeScalar:
        case HALSelector::mute: out = true; break;
        // An aggregate reports the graph's rate but does not accept a new one; the change has to
        // go through a plain device.
        case HALSelector::nominalSampleRate: out = !d.isAggregate(); break;
        default: break;
    }
    return HALStatus::noError;
}

// --- Writes ------------------------------------------------------------------------------------------

OSStatus PipeWireBackend::Impl::write(AudioObjectID id, const AudioObjectPropertyAddress& a,
                                      const PropertyValue& value) {
    bool canSet = false;
    // Passing through settable() also runs isObject() and exists(), so the cases below can take
    // the object, the node and the element as given. A property that exists but is read-only ends
    // in illegalOperation.
    if (const OSStatus status = settable(id, a, canSet); status != HALStatus::noError) return status;
    if (!canSet) return HALStatus::illegalOperation;

    if (id == kAudioObjectSystemObject) {
        const auto* target = as<std::uint32_t>(value);
        if (!target) return HALStatus::badPropertySize;
        const bool input = a.selector == HALSelector::defaultInputDevice;
        // An id that names no device leaves d null and is refused below together with devices that
        // cannot serve.
        PipeWireDevice* d = device(*target);
        // Of our aggregates, only an output group has a node the session can play into.
        const bool playable = d && (!d->isAggregate() || (!input && d->sink));
        // A device without channels in the wanted direction is refused too: a pure microphone
        // cannot become the default output.
        if (!playable || streamConfiguration(*d, input ? HALScope::input : HALScope::output).totalChannels() == 0)
            return HALStatus::illegalOperation;
        // As the desktop's sound settings do: the user's choice, which the session manager then applies.
        const std::string json = defaultJSON(d->uid);
        const char* configured = input ? "default.configured.audio.source" : "default.configured.audio.sink";
        const char* current = input ? "default.audio.source" : "default.audio.sink";
        // The first entry decides the outcome. If the graph does not take it, the method returns
        // before the slot changes or a listener hears of it.
        if (!graph->setMetadata("default", 0, configured, "Spa:String:JSON", json.c_str()))
            return HALStatus::unsupportedOperation;
        graph->setMetadata("default", 0, current, "Spa:String:JSON", json.c_str());
        // The slot is updated here and not left for the graph to report back, so a read right
        // after the write already gives the new device. Choosing the present default again still
        // writes the metadata but announces nothing.
        AudioObjectID& slot = input ? defaultInput : defaultOutput;
        if (slot != d->id) {
            slot = d->id;
            if (input) {
                changed(id, {HALSelector::defaultInputDevice});
            } else {
                // Both output selectors read the same slot, so listeners of either must be told,
                // whichever of the two was written.
                changed(id, {HALSelector::defaultOutputDevice});
                changed(id, {HALSelector::defaultSystemOutputDevice});
            }
        }
        return HALStatus::noError;
    }

    if (id == driverPlugIn) {
        // A value of another type and a property list that is not a dictionary get the same
        // answer, before the stored configuration is touched.
        const auto* configuration = as<PlistValue>(value);
        if (!configuration || !configuration->isDictionary()) return HALStatus::illegalOperation;
        // The list is stored first, so that what is published also comes back when the daemon does.
        const auto previous = std::exchange(driverConfiguration, *configuration);
        // The call takes no argument, so the member must already hold the new configuration. If
        // the file cannot be written, the previous one is put back and nothing is published or
        // announced: memory, file and listeners stay in step.
        if (!writeDriverConfigurationFile()) {
            driverConfiguration = previous;
            return HALStatus::unspecified;
        }
        publishDriverDevices(false);
        changed(id, a);
        return HALStatus::noError;
    }

    PipeWireDevice& d = *device(id);
    switch (a.selector) {
        case HALSelector::volumeScalar: {
            const auto* v = as<float>(value);
            if (!v) return HALStatus::badPropertySize;
            // NaN needs its own test because std::clamp would let it through: each comparison with
            // NaN is false. Other values out of range are pulled in, so 1.5 becomes 1.0.
            if (std::isnan(*v)) return HALStatus::illegalOperation;
            const float scalar = std::clamp(*v, 0.0f, 1.0f);
            const PipeWireGraph::Node* node = nodeOf(d);
            // A copy, since the graph takes the whole list at once and the old values are needed
            // below to see whether anything changed.
            std::vector<float> volumes = node->channelVolumes;
            if (a.element != HALElement::main) {
                volumes[a.element - 1] = PipeWireProperties::linearFromScalar(scalar);
            } else {
                // The loudest channel takes the new value; the others keep their balance to it.
                float loudest = 0;
                for (float linear : volumes) loudest = std::max(loudest, PipeWireProperties::scalarFromLinear(linear));
                for (float& linear : volumes) {
                    // With channels at 0.8 and 0.4, writing 0.5 gives shares of 1 and 0.5 and so
                    // new values of 0.5 and 0.25. If every channel is at 0 there is no balance to
                    // keep and no valid division; all of them then take the new value.
                    const float share = loudest > 0 ? PipeWireProperties::scalarFromLinear(linear) / loudest : 1.0f;
                    linear = PipeWireProperties::linearFromScalar(scalar * share);
                }
            }
            // An unchanged list reaches neither the graph nor the listeners, so a control that
            // writes back what it has just read does not set off a round of notices.
            if (volumes == node->channelVolumes) return HALStatus::noError;
            if (!graph->setVolumes(d.node, volumes)) return HALStatus::unspecified;
            // The main element is derived from the loudest channel, and writing main can move all
            // of them. So main and every channel are announced, even when a single element was
            // written.
            changed(id, {HALSelector::volumeScalar, a.scope, HALElement::main});
            for (std::uint32_t element = 1; element <= volumes.size(); ++element)
                changed(id, {HALSelector::volumeScalar, a.scope, element});
            return HALStatus::noError;
        }
        case HALSelector::mute: {
            const auto* v = as<std::uint32_t>(value);
            if (!v) return HALStatus::badPropertySize;
            const PipeWireGraph::Node* node = nodeOf(d);
            // Any value but 0 means muted. Writing the present state succeeds without a notice.
            if (node->mute == (*v != 0)) return HALStatus::noError;
            if (!graph->setMute(d.node, *v != 0)) return HALStatus::unspecified;
            changed(id, a);
            return HALStatus::noError;
        }
        case HALSelector::nominalSampleRate: {
            const auto* rate = as<double>(value);
            if (!rate) return HALStatus::badPropertySize;
            const auto rates = allowedRates();
            // The rate must match an allowed one exactly; it is not rounded to the nearest.
            if (std::find(rates.begin(), rates.end(), *rate) == rates.end()) return HALStatus::unsupportedFormat;
            if (*rate == graphRate()) return HALStatus::noError;
            // Metadata values are text, and this entry takes a whole number: 44100.0 is sent as
            // "44100".
            const std::string text = std::to_string(static_cast<long long>(std::lround(*rate)));
            // This forces the rate of the whole graph, so a write to one device changes what all
            // devices report.
            if (!graph->setMetadata("settings", 0, "clock.force-rate", "", text.c_str()))
                return HALStatus::unsupportedOperation;
            // Records that this program has set the forced rate. No change is announced at this
            // point: reads go by graphRate(), not by the value just asked for.
            forcedRate = true;
            return HALStatus::noError;
        }
        case HALSelector::bufferFrameSize: {
            const auto* frames = as<std::uint32_t>(value);
            if (!frames) return HALStatus::badPropertySize;
            // Both ends are included: 15 and 8192 pass, 14 and 8193 are refused.
            if (*frames < 15 || *frames > 8192) return HALStatus::illegalOperation;
            if (d.bufferFrames == *frames) return HALStatus::noError;
            // Stored before the loop below, so that the properties built there can carry the new
            // size.
            d.bufferFrames = *frames;
            changed(id, a);
            // Every I/O node this device takes part in asks the graph for the new size.
            for (auto& [otherID, other] : devices) {
                // The device itself counts, and so does each aggregate that lists its UID as a
                // sub-device. A device used by two aggregates thus updates up to three I/O nodes;
                // those without a running one are skipped.
                const bool involved = otherID == id || (other.isAggregate() &&
                                                        std::find(other.aggregate.subDeviceUIDs.begin(), other.aggregate.subDeviceUIDs.end(),
                                                                  d.uid) != other.aggregate.subDeviceUIDs.end());
                if (involved && other.io) other.io->updateProperties(ioProperties(other));
            }
            return HALStatus::noError;
        }
        case HALSelector::aggregateTapList: {
            const auto* uids = as<std::vector<std::string>>(value);
            if (!uids) return HALStatus::badPropertySize;
            // The UIDs are stored as given, without checking that such taps exist. updateMuting()
            // is not needed here: what gets muted follows from the taps themselves and the awaited
            // programs, not from which aggregate reads a tap.
            if (d.aggregate.tapUIDs != *uids) {
                d.aggregate.tapUIDs = *uids;
                changed(id, a);
                announceStreams(d);
                reconcile(d);
            }
            return HALStatus::noError;
        }
        case HALSelector::aggregateAwaitedPrograms: {
            const auto* programs = as<std::vector<std::string>>(value);
            if (!programs) return HALStatus::badPropertySize;
            if (d.awaitedPrograms != *programs) {
                d.awaitedPrograms = *programs;
                changed(id, a);
                // Must follow the assignment, since updateMuting() gathers the awaited programs
                // from all devices. The hold counts from a stream's first sighting: one first seen
                // two seconds ago is held for up to three more, one seen six seconds ago is left
                // where it plays. Dropping a program from the list releases its streams unless a
                // muting tap or another device's list still covers them.
                updateMuting();
            }
            return HALStatus::noError;
        }
        case HALSelector::ioProcStreamUsage: {
            const auto* usage = as<IOProcStreamUsage>(value);
            if (!usage) return HALStatus::badPropertySize;
            auto it = std::find_if(d.procs.begin(), d.procs.end(), [&](const auto& p) { return p->id == usage->ioProc; });
            if (it == d.procs.end()) return HALStatus::badObject;
            // A reference, so that the assignment below reaches the procedure's own list for this
            // direction.
            auto& on = a.scope == HALScope::input ? (*it)->inputStreamOn : (*it)->outputStreamOn;
            if (on != usage->streamIsOn) {
                on = usage->streamIsOn;
                // A running I/O node is handed the procedures again to learn of the new usage
                // before the links are reconciled. Without a node the choice is simply stored with
                // the procedure.
                if (const auto node = ioNodeOf(d)) node->setProcs(d.id, d.procs);
                reconcile(d);
            }
            return HALStatus::noError;
        }
        case HALSelector::ioProcChannelUsage: {
            // The same value type as for streams, but its flags stand for output channels here. A
            // list shorter than the channel count is accepted; read() reports the channels beyond
            // it as on.
            const auto* usage = as<IOProcStreamUsage>(value);
            if (!usage) return HALStatus::badPropertySize;
            auto it = std::find_if(d.procs.begin(), d.procs.end(), [&](const auto& p) { return p->id == usage->ioProc; });
            if (it == d.procs.end()) return HALStatus::badObject;
            // Only which ports the device's node keeps and links changes: the procedure's buffers stay whole.
            if ((*it)->outputChannelOn != usage->streamIsOn) {
                (*it)->outputChannelOn = usage->streamIsOn;
                reconcile(d);
            }
            return HALStatus::noError;
        }
        // Each selector that settable() grants a device has a case above. One added there but not
        // here would be refused at this point.
        default: return HALStatus::illegalOperation;
    }
}

// --- The hardware layer's calls ----------------------------------------------------------------------

bool PipeWireBackend::hasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address) {
    // The test comes before the lock, here and in the calls below, so a call from inside an I/O
    // block returns without waiting for the graph. This method has no status to return, so such a
    // call simply hears false.
    if (impl_->refuseInsideIOBlock()) return false;
    auto lock = impl_->graph->lock();
    return impl_->exists(object, address);
}

OSStatus PipeWireBackend::isPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                             bool& settable) {
    // The out parameter is left untouched when the call is refused here or the object or property
    // is missing.
    if (impl_->refuseInsideIOBlock()) return HALStatus::illegalOperation;
    auto lock = impl_->graph->lock();
    return impl_->settable(object, address, settable);
}

OSStatus PipeWireBackend::getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                              std::uint32_t& size, const PropertyQualifier& qualifier) {
    if (impl_->refuseInsideIOBlock()) return HALStatus::illegalOperation;
    auto lock = impl_->graph->lock();
    PropertyValue value;
    // The size is found by doing the full read and measuring the result. A property that needs a
    // qualifier therefore needs it here too, and size keeps its old value when the read fails.
    const OSStatus status = impl_->read(object, address, qualifier, value);
    if (status == HALStatus::noError) size = propertyByteSize(value);
    return status;
}

OSStatus PipeWireBackend::getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                          PropertyValue& value, const PropertyQualifier& qualifier) {
    if (impl_->refuseInsideIOBlock()) return HALStatus::illegalOperation;
    // Held for the whole read, so the node that exists() found is still there when read()
    // dereferences it.
    auto lock = impl_->graph->lock();
    return impl_->read(object, address, qualifier, value);
}

OSStatus PipeWireBackend::setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                          const PropertyValue& value) {
    if (impl_->refuseInsideIOBlock()) return HALStatus::illegalOperation;
    auto lock = impl_->graph->lock();
    const OSStatus status = impl_->write(object, address, value);
    // Runs whatever write() returned, and while the lock is still held.
    impl_->flush();
    return status;
}

OSStatus PipeWireBackend::addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                              DispatchQueue& queue, const HAL::PropertyListener& listener) {
    if (impl_->refuseInsideIOBlock()) return HALStatus::illegalOperation;
    // An empty listener is refused up front, before the lock is taken.
    if (!listener) return HALStatus::paramError;
    auto lock = impl_->graph->lock();
    // Only the object has to exist, not the property. A listener can thus wait for something that
    // is absent now, such as the volume of a device whose node has not appeared.
    if (!impl_->isObject(object)) return HALStatus::badObject;
    impl_->listeners.add(object, address, queue, listener);
    return HALStatus::noError;
}

OSStatus PipeWireBackend::removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                 DispatchQueue& queue, const HAL::PropertyListener& listener) {
    if (impl_->refuseInsideIOBlock()) return HALStatus::illegalOperation;
    // The object is not checked, as it may be gone by the time its listener is removed. A listener
    // that is not found gives unknownProperty.
    return impl_->listeners.remove(object, address, queue, listener) ? HALStatus::noError
                                                                      : HALStatus::unknownProperty;
}

}  // namespace fw
