// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Devices/DeviceControls.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"

namespace fw {
namespace {

// Reads and writes individual properties of an audio device and folds the status codes of the
// hardware layer into plain results. Volume and play-through first work out which elements accept
// writes, through isSettableElement(), and then read or write just those; the other controls
// address one fixed property. Nothing is remembered between calls, so the elements are probed
// again each time. A write to several elements is a series of separate writes, not one step, and
// counts as done when at least one succeeds.
bool isSettableElement(AudioObjectID device, const AudioObjectPropertyAddress& address) {
    if (!HAL::hasProperty(device, address)) return false;
    bool settable = false;
    return HAL::isPropertySettable(device, address, settable) == HALStatus::noError && settable;
}

// 1.7 becomes 1 and -0.2 becomes 0. NaN must be ruled out beforehand, since clamping does not
// bring it into the range; set() and setChannel() do so.
float clampUnit(float value) { return std::clamp(value, 0.0f, 1.0f); }

}  // namespace

namespace DeviceVolume {
namespace {

std::vector<std::uint32_t> settableElements(AudioObjectID device, std::uint32_t scope) {
    // A settable main element is returned alone, so no caller writes the main and the channel
    // elements together.
    if (isSettableElement(device, {HALSelector::volumeScalar, scope, HALElement::main})) return {HALElement::main};
    // A failed count of 0 is raised to 1, so element 1 is still probed; 24 channels are cut to 16.
    const int channels = std::clamp(AudioDeviceLister::channelCount(device, scope), 1, 16);
    std::vector<std::uint32_t> elements;
    // Channel elements count from 1. Elements that cannot be set are skipped, so the list may have
    // gaps, such as {1, 3}.
    for (std::uint32_t element = 1; element <= static_cast<std::uint32_t>(channels); ++element)
        if (isSettableElement(device, {HALSelector::volumeScalar, scope, element})) elements.push_back(element);
    return elements;
}

// {1, 2} is split; {HALElement::main} and a lone {1} are not, as there is nothing to set apart.
bool isSplit(const std::vector<std::uint32_t>& elements) {
    return elements.size() >= 2 &&
           std::find(elements.begin(), elements.end(), HALElement::main) == elements.end();
}

std::optional<float> readElement(AudioObjectID device, std::uint32_t scope, std::uint32_t element) {
    float value = 0;
    if (HAL::getProperty(device, {HALSelector::volumeScalar, scope, element}, value) != HALStatus::noError)
        return std::nullopt;
    return value;
}

bool writeElement(AudioObjectID device, std::uint32_t scope, std::uint32_t element, float value) {
    return HAL::setPropertyData(device, {HALSelector::volumeScalar, scope, element}, value) == HALStatus::noError;
}

}  // namespace

bool isSupported(AudioObjectID device, std::uint32_t scope) { return !settableElements(device, scope).empty(); }

bool supportsChannelSplit(AudioObjectID device, std::uint32_t scope) {
    return isSplit(settableElements(device, scope));
}

std::optional<float> get(AudioObjectID device, std::uint32_t scope) {
    float sum = 0;
    int read = 0;
    for (std::uint32_t element : settableElements(device, scope)) {
        // An element that cannot be read is left out of both the sum and the count, so it does not
        // pull the mean down: 0.4 and 0.6 give 0.5, and 0.4 with one failed read gives 0.4.
        if (auto value = readElement(device, scope, element)) {
            sum += *value;
            ++read;
        }
    }
    if (read == 0) return std::nullopt;
    return sum / static_cast<float>(read);
}

bool set(AudioObjectID device, float value, std::uint32_t scope) {
    // A NaN has no place on a device; refusing it beats guessing a loudness.
    if (std::isnan(value)) return false;
    const float clamped = clampUnit(value);
    bool any = false;
    // The write stands to the left of ||, so it runs for each element even after an earlier one
    // succeeded. In the other order the first success would skip the rest.
    for (std::uint32_t element : settableElements(device, scope))
        any = writeElement(device, scope, element, clamped) || any;
    return any;
}

std::vector<float> channelValues(AudioObjectID device, std::uint32_t scope) {
    const auto elements = settableElements(device, scope);
    if (!isSplit(elements)) return {};
    std::vector<float> values;
    // When all elements can be read, position i holds the value of the channel that setChannel()
    // knows as i.
    for (std::uint32_t element : elements)
        if (auto value = readElement(device, scope, element)) values.push_back(*value);
    return values;
}

bool setChannel(AudioObjectID device, int channel, float value, std::uint32_t scope) {
    const auto elements = settableElements(device, scope);
    if (std::isnan(value)) return false;
    // The channel is a position in the list of settable elements, not an element number: with {1,
    // 3}, channel 1 writes element 3. Negative values are refused before the cast to an unsigned
    // index.
    if (!isSplit(elements) || channel < 0 || channel >= static_cast<int>(elements.size())) return false;
    return writeElement(device, scope, elements[static_cast<std::size_t>(channel)], clampUnit(value));
}

}  // namespace DeviceVolume

namespace DeviceMute {

std::optional<bool> get(AudioObjectID device, std::uint32_t scope) {
    const AudioObjectPropertyAddress address{HALSelector::mute, scope, HALElement::main};
    // Nothing means that the device has no mute control on its main element, which differs from
    // false, a control that is switched off.
    if (!HAL::hasProperty(device, address)) return std::nullopt;
    std::uint32_t value = 0;
    if (HAL::getProperty(device, address, value) != HALStatus::noError) return std::nullopt;
    return value != 0;
}

bool set(AudioObjectID device, bool muted, std::uint32_t scope) {
    const AudioObjectPropertyAddress address{HALSelector::mute, scope, HALElement::main};
    if (!HAL::hasProperty(device, address)) return false;
    return HAL::setPropertyData(device, address, std::uint32_t{muted ? 1u : 0u}) == HALStatus::noError;
}

}  // namespace DeviceMute

namespace DeviceSampleRate {

std::vector<double> available(AudioObjectID device) {
    static constexpr double kStandardRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
    const AudioObjectPropertyAddress address{HALSelector::availableNominalSampleRates};
    std::uint32_t size = 0;
    if (HAL::getPropertyDataSize(device, address, size) != HALStatus::noError) return {};
    std::vector<AudioValueRange> ranges;
    if (HAL::getProperty(device, address, ranges) != HALStatus::noError) return {};
    // The size is in bytes at 16 per range, two doubles: 48 bytes allow 3 ranges. The list is only
    // ever shortened.
    ranges.resize(std::min<std::size_t>(ranges.size(), size / 16));
    // The set sorts the rates and merges those that several ranges have in common.
    std::set<double> rates;
    for (const AudioValueRange& range : ranges) {
        // A range with equal ends is one exact rate and is kept even when it is not among the
        // standard rates.
        if (range.minimum == range.maximum) {
            rates.insert(range.minimum);
            continue;
        }
        // Both ends belong to the range: 44100 to 96000 gives 44100, 48000, 88200 and 96000. A
        // range without a standard rate adds nothing.
        for (double rate : kStandardRates)
            if (rate >= range.minimum && rate <= range.maximum) rates.insert(rate);
    }
    return {rates.begin(), rates.end()};
}

bool isSettable(AudioObjectID device) {
    return isSettableElement(device, {HALSelector::nominalSampleRate});
}

bool set(AudioObjectID device, double rate) {
    // The rate is passed on as given, without a comparison with available().
    return HAL::setPropertyData(device, {HALSelector::nominalSampleRate}, rate) == HALStatus::noError;
}

}  // namespace DeviceSampleRate

namespace DevicePlayThru {
namespace {

std::vector<std::uint32_t> settableElements(AudioObjectID device) {
    if (isSettableElement(device, {HALSelector::playThru, HALScope::playThrough, HALElement::main}))
        return {HALElement::main};
    std::vector<std::uint32_t> elements;
    // Without a settable main element only channels 1 and 2 are probed, whatever the device's
    // channel count.
    for (std::uint32_t element : {1u, 2u})
        if (isSettableElement(device, {HALSelector::playThru, HALScope::playThrough, element}))
            elements.push_back(element);
    return elements;
}

}  // namespace

bool isSupported(AudioObjectID device) { return !settableElements(device).empty(); }

std::optional<bool> get(AudioObjectID device) {
    // The first element that can be read decides; with element 1 on and element 2 off the result
    // is true. Later elements serve only when earlier reads fail.
    for (std::uint32_t element : settableElements(device)) {
        std::uint32_t value = 0;
        if (HAL::getProperty(device, {HALSelector::playThru, HALScope::playThrough, element}, value) ==
            HALStatus::noError)
            return value != 0;
    }
    return std::nullopt;
}

bool set(AudioObjectID device, bool enabled) {
    bool any = false;
    // As in DeviceVolume::set(), the write comes before || so that each element is written.
    for (std::uint32_t element : settableElements(device))
        any = HAL::setPropertyData(device, {HALSelector::playThru, HALScope::playThrough, element},
                                   std::uint32_t{enabled ? 1u : 0u}) == HALStatus::noError ||
              any;
    return any;
}

}  // namespace DevicePlayThru

namespace DeviceRunning {

bool somewhere(AudioObjectID device) {
    std::uint32_t running = 0;
    if (HAL::getProperty(device, {HALSelector::deviceIsRunningSomewhere}, running) != HALStatus::noError) return true;
    return running != 0;
}

}  // namespace DeviceRunning

namespace DeviceTransport {

bool isBluetooth(AudioObjectID device) {
    std::uint32_t transport = 0;
    // An unreadable transport counts as not Bluetooth.
    if (HAL::getProperty(device, {HALSelector::transportType}, transport) != HALStatus::noError) return false;
    return transport == HALTransport::bluetooth || transport == HALTransport::bluetoothLE;
}

}  // namespace DeviceTransport

namespace DeviceBufferSize {

std::optional<int> get(AudioObjectID device) {
    std::uint32_t frames = 0;
    if (HAL::getProperty(device, {HALSelector::bufferFrameSize}, frames) != HALStatus::noError || frames == 0)
        return std::nullopt;
    return static_cast<int>(frames);
}

bool set(AudioObjectID device, std::uint32_t frames) {
    // True means that the write was accepted; the size then in effect is what get() reads.
    return HAL::setPropertyData(device, {HALSelector::bufferFrameSize}, frames) == HALStatus::noError;
}

}  // namespace DeviceBufferSize
}  // namespace fw
