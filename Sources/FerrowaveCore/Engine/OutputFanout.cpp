// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/OutputFanout.hpp"

#include "AudioUnits/AudioUnit.hpp"
#include "CoreAudio/HAL.hpp"
#include "Foundation/UUID.hpp"

namespace fw {
namespace OutputFanout {
namespace {

// A uid that is not in the list counts as 0 channels, so the loops and inserts below add nothing
// for it. The first match wins, so a device that namedDevices read twice does no harm.
int outputChannels(const std::string& uid, const std::vector<AudioDevice>& devices) {
    for (const AudioDevice& device : devices)
        if (device.uid == uid) return device.outputChannels;
    return 0;
}

// An entry of -1 feeds no client channel to that place, which leaves it silent. Inputs and the
// clock still need their entries, since their own output channels take up places in the aggregate:
// an input device with 4 outputs adds four -1s.
void appendSilentTail(std::vector<std::int32_t>& map, const std::vector<std::string>& inputUIDs,
                      const std::optional<std::string>& clockUID, const std::vector<AudioDevice>& devices) {
    for (const auto& uid : inputUIDs) map.insert(map.end(), outputChannels(uid, devices), -1);
    if (clockUID) map.insert(map.end(), outputChannels(*clockUID, devices), -1);
}

// Only the devices a map names: reading every device would make one patch's build grow with the others'.
std::vector<AudioDevice> namedDevices(const std::vector<std::string>& outputUIDs,
                                      const std::vector<std::string>& inputUIDs,
                                      const std::optional<std::string>& clockUID) {
    std::vector<AudioDevice> devices;
    const auto add = [&devices](const std::string& uid) {
        // A uid the lister does not find is left out here, and outputChannels later gives 0 for
        // it.
        if (auto device = AudioDeviceLister::device(uid)) devices.push_back(std::move(*device));
    };
    for (const auto& uid : outputUIDs) add(uid);
    for (const auto& uid : inputUIDs) add(uid);
    if (clockUID) add(*clockUID);
    return devices;
}

bool needsMap(const std::vector<std::string>& outputUIDs) {
    // The empty check comes first and so guards outputUIDs[0]. Two or more outputs need a map
    // whatever their kind.
    return !outputUIDs.empty() && !(outputUIDs.size() == 1 && !outputUIDs[0].starts_with("airplay:"));
}

Result setMap(const std::vector<std::int32_t>& map, AudioUnit& unit, int targets) {
    // The map is empty when none of the named devices has output channels; the unit then keeps the
    // map it has.
    if (map.empty()) return Result::notNeeded();
    const OSStatus status = unit.setProperty(AudioUnitProperty::channelMap, AudioUnitScopes::output, 0, map);
    if (status != 0) return Result::failed(status);
    return Result::applied(targets, static_cast<int>(map.size()));
}

}  // namespace

std::vector<std::int32_t> channelMap(const std::vector<std::string>& outputUIDs,
                                     const std::vector<std::string>& inputUIDs,
                                     const std::optional<std::string>& clockUID,
                                     const std::vector<AudioDevice>& devices) {
    std::vector<std::int32_t> map;
    // Each device starts again at client channel 0: outputs with 2 and 4 channels give 0, 1, 0, 1,
    // -1, -1. A mono device gets only channel 0.
    for (const auto& uid : outputUIDs)
        for (int j = 0; j < outputChannels(uid, devices); ++j) map.push_back(j < 2 ? j : -1);
    appendSilentTail(map, inputUIDs, clockUID, devices);
    return map;
}

std::vector<std::int32_t> layoutChannelMap(const std::vector<std::string>& outputUIDs,
                                           const std::vector<int>& channelCounts,
                                           const std::vector<std::string>& inputUIDs,
                                           const std::optional<std::string>& clockUID,
                                           const std::vector<AudioDevice>& devices) {
    std::vector<std::int32_t> map;
    int start = 0;
    for (std::size_t i = 0; i < outputUIDs.size(); ++i) {
        const int count = i < channelCounts.size() ? channelCounts[i] : 2;
        // With counts {2, 4} on two 4-channel devices the map is 0, 1, -1, -1, 2, 3, 4, 5. A
        // device with fewer channels than its count drops the rest of its block, and the next
        // block still begins after the full count.
        for (int j = 0; j < outputChannels(outputUIDs[i], devices); ++j) map.push_back(j < count ? start + j : -1);
        start += count;
    }
    appendSilentTail(map, inputUIDs, clockUID, devices);
    return map;
}

// The devices are read once per call, so a map set earlier does not follow a later change in their
// channels.
Result apply(AudioUnit& outputUnit, const std::vector<std::string>& outputUIDs,
             const std::vector<std::string>& inputUIDs, const std::optional<std::string>& clockUID) {
    if (!needsMap(outputUIDs)) return Result::notNeeded();
    return setMap(channelMap(outputUIDs, inputUIDs, clockUID, namedDevices(outputUIDs, inputUIDs, clockUID)),
                  outputUnit, static_cast<int>(outputUIDs.size()));
}

// The counts play no part in whether a map is needed: a single hardware output gets none, however
// many channels its block has.
Result applyLayout(AudioUnit& outputUnit, const std::vector<std::string>& outputUIDs,
                   const std::vector<int>& channelCounts, const std::vector<std::string>& inputUIDs,
                   const std::optional<std::string>& clockUID) {
    if (!needsMap(outputUIDs)) return Result::notNeeded();
    return setMap(layoutChannelMap(outputUIDs, channelCounts, inputUIDs, clockUID,
                                   namedDevices(outputUIDs, inputUIDs, clockUID)),
                  outputUnit, static_cast<int>(outputUIDs.size()));
}

}  // namespace OutputFanout

namespace OutputGroups {

std::optional<std::string> create(const std::string& name, const std::vector<std::string>& deviceUIDs) {
    if (deviceUIDs.empty()) return std::nullopt;
    // The random part keeps groups of the same name apart; the prefix is what destroy recognises
    // them by.
    const std::string uid = std::string(uidPrefix) + UUID::random().uuidString();
    PlistArray subdevices;
    for (const auto& device : deviceUIDs) subdevices.push_back(PlistDictionary{{"uid", device}});
    // Stacked subdevices all play the same channels instead of lining theirs up one after another.
    const PlistDictionary description{{"name", name}, {"uid", uid}, {"stacked", 1}, {"subdevices", subdevices}};
    AudioObjectID device = kAudioObjectUnknown;
    // A call that reports success but leaves the id unknown counts as refused too.
    if (HAL::createAggregateDevice(description, device) != HALStatus::noError || device == kAudioObjectUnknown)
        return std::nullopt;
    return uid;
}

bool destroy(const std::string& uid) {
    // Checked before the lookup, so the uid of an aggregate made elsewhere never reaches the
    // destroy call.
    if (!uid.starts_with(uidPrefix)) return false;
    const auto device = AudioDeviceLister::deviceID(uid);
    return device && HAL::destroyAggregateDevice(*device) == HALStatus::noError;
}

}  // namespace OutputGroups
}  // namespace fw
