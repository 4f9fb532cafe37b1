// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Devices/AudioDevice.hpp"

#include "CoreAudio/HAL.hpp"

namespace fw::AudioDeviceLister {
namespace {

// Asks the hardware layer for its audio devices, their properties and the default input and
// output, and changes those defaults. allDevices reads the list of ids and describe turns each
// into a record, with channel counts that channelCount sums from streamChannels. device and
// deviceID translate a uid directly, while setDefault searches the full records because it also
// needs the channel counts. No results are kept here between calls, and a failed query shows as an
// empty result, false or 0.
std::optional<std::string> stringProperty(AudioObjectID object, std::uint32_t selector) {
    std::string value;
    if (HAL::getProperty(object, {selector}, value) != HALStatus::noError) return std::nullopt;
    return value;
}

// Takes two queries: the default's object id, then that object's uid. A successful first query can
// still yield the unknown id, which counts as no default.
std::optional<std::string> uidOfDefault(std::uint32_t selector) {
    AudioObjectID id = kAudioObjectUnknown;
    if (HAL::getProperty(kAudioObjectSystemObject, {selector}, id) != HALStatus::noError || id == kAudioObjectUnknown)
        return std::nullopt;
    return stringProperty(id, HALSelector::deviceUID);
}

// The device's record; none when its uid or name cannot be read.
std::optional<AudioDevice> describe(AudioObjectID id) {
    auto uid = stringProperty(id, HALSelector::deviceUID);
    if (!uid) return std::nullopt;
    auto name = stringProperty(id, HALSelector::name);
    if (!name) return std::nullopt;
    AudioDevice device{id, std::move(*uid), std::move(*name)};
    device.inputChannels = channelCount(id, HALScope::input);
    device.outputChannels = channelCount(id, HALScope::output);
    // Unlike uid and name, an unreadable sample rate or transport type does not cost the device
    // its place in the list; it is recorded as 0.
    if (HAL::getProperty(id, {HALSelector::nominalSampleRate}, device.sampleRate) != HALStatus::noError)
        device.sampleRate = 0;
    if (HAL::getProperty(id, {HALSelector::transportType}, device.transportType) != HALStatus::noError)
        device.transportType = 0;
    return device;
}

bool setDefault(std::string_view uid, std::uint32_t selector, bool wantsOutput) {
    for (const AudioDevice& device : allDevices()) {
        // The device needs channels in the wanted direction, so an input-only microphone is not
        // made the default output even if its uid matches.
        if (device.uid != uid || (wantsOutput ? device.outputChannels : device.inputChannels) <= 0) continue;
        // The first match decides: if setting it fails, the result is false and no further device
        // is tried.
        return HAL::setPropertyData(kAudioObjectSystemObject, {selector}, device.id) == HALStatus::noError;
    }
    return false;
}

}  // namespace

std::vector<AudioDevice> allDevices() {
    std::vector<AudioDevice> devices;
    const AudioObjectPropertyAddress address{HALSelector::devices};
    std::uint32_t size = 0;
    if (HAL::getPropertyDataSize(kAudioObjectSystemObject, address, size) != HALStatus::noError || size == 0)
        return devices;
    std::vector<AudioObjectID> ids;
    if (HAL::getProperty(kAudioObjectSystemObject, address, ids) != HALStatus::noError) return devices;
    // size is in bytes and an id takes 4, so 12 bytes stand for 3 ids. The list may change between
    // the two queries; the smaller count wins, and a fourth id that turned up meanwhile is
    // dropped.
    ids.resize(std::min<std::size_t>(ids.size(), size / 4));

    // Devices that describe cannot read are skipped, so positions in the result need not match
    // those in ids.
    for (AudioObjectID id : ids)
        if (auto device = describe(id)) devices.push_back(std::move(*device));
    return devices;
}

std::optional<AudioDevice> device(std::string_view uid) {
    const auto id = deviceID(uid);
    return id ? describe(*id) : std::nullopt;
}

std::optional<AudioObjectID> deviceID(std::string_view uid) {
    AudioObjectID id = kAudioObjectUnknown;
    // The query can succeed and still name no device, so both the status and the id are checked.
    if (HAL::getProperty(kAudioObjectSystemObject, {HALSelector::translateUIDToDevice}, id, std::string(uid)) !=
            HALStatus::noError ||
        id == kAudioObjectUnknown)
        return std::nullopt;
    return id;
}

std::optional<std::string> sysfsPath(AudioObjectID device) { return stringProperty(device, HALSelector::sysfsPath); }

std::optional<std::string> defaultOutputUID() { return uidOfDefault(HALSelector::defaultOutputDevice); }

std::optional<std::string> defaultInputUID() { return uidOfDefault(HALSelector::defaultInputDevice); }

bool setDefaultOutput(std::string_view uid) { return setDefault(uid, HALSelector::defaultOutputDevice, true); }

bool setDefaultInput(std::string_view uid) { return setDefault(uid, HALSelector::defaultInputDevice, false); }

int channelCount(AudioObjectID device, std::uint32_t scope) {
    int total = 0;
    // Streams of 2 and 6 channels give 8. A failed query gives an empty list and so 0, the same as
    // a device without streams in this scope.
    for (int channels : streamChannels(device, scope)) total += channels;
    return total;
}

std::vector<int> streamChannels(AudioObjectID device, std::uint32_t scope) {
    const AudioObjectPropertyAddress address{HALSelector::streamConfiguration, scope, HALElement::main};
    std::uint32_t size = 0;
    if (HAL::getPropertyDataSize(device, address, size) != HALStatus::noError || size == 0) return {};
    StreamConfiguration configuration;
    if (HAL::getProperty(device, address, configuration) != HALStatus::noError) return {};
    return {configuration.channelsPerStream.begin(), configuration.channelsPerStream.end()};
}

}  // namespace fw::AudioDeviceLister

// Equal devices must hash alike, so a field may be mixed in here only if operator== compares it
// too.
std::size_t std::hash<fw::AudioDevice>::operator()(const fw::AudioDevice& d) const noexcept {
    std::size_t h = std::hash<std::string>{}(d.uid);
    // Each step depends on the hash so far, so the order of the calls counts: 2 inputs and 0
    // outputs normally hash differently from 0 inputs and 2 outputs.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2); };
    mix(d.id);
    mix(std::hash<std::string>{}(d.name));
    mix(static_cast<std::size_t>(d.inputChannels));
    mix(static_cast<std::size_t>(d.outputChannels));
    mix(std::hash<double>{}(d.sampleRate));
    mix(d.transportType);
    return h;
}
