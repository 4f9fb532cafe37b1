// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/AudioDeviceLists.hpp"

#include <algorithm>

#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {

// Sorts the audio devices into inputs and outputs to choose from and finds them by uid. of()
// filters and sorts the devices, the constructor takes over both lists and indexes them, and
// input() and output() look up a position in the index. The indexes are built from the member
// lists, so the class must declare the lists before them. The result is shared as const, since a
// later change of order would make the positions wrong.
AudioDeviceLists::AudioDeviceLists(std::vector<AudioDevice> inputs, std::vector<AudioDevice> outputs)
    : inputs_(std::move(inputs)),
      outputs_(std::move(outputs)),
      inputIndex_(indexed(inputs_)),
      outputIndex_(indexed(outputs_)) {}

std::shared_ptr<const AudioDeviceLists> AudioDeviceLists::current(std::shared_ptr<const AudioDeviceLists> previous) {
    return of(AudioDeviceLister::allDevices(), std::move(previous));
}

std::shared_ptr<const AudioDeviceLists> AudioDeviceLists::of(std::vector<AudioDevice> devices,
                                                             std::shared_ptr<const AudioDeviceLists> previous) {
    std::vector<AudioDevice> inputs;
    std::vector<AudioDevice> outputs;
    for (auto& device : devices) {
        // The program's own aggregates and the system's default-device aggregates are no choice to offer.
        if (device.uid.starts_with(AggregateDevice::uidPrefix) || device.uid.starts_with("CADefaultDevice") ||
            device.name.starts_with("CADefaultDevice"))
            continue;
        // Copied here and moved only in the next line, because a device that is both input and
        // output belongs in both lists.
        if (device.isInput()) inputs.push_back(device);
        if (device.isOutput()) outputs.push_back(std::move(device));
    }
    const auto byName = [](const AudioDevice& a, const AudioDevice& b) {
        return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    };
    // Stable, so devices whose names compare equal keep the order they came in.
    std::stable_sort(inputs.begin(), inputs.end(), byName);
    std::stable_sort(outputs.begin(), outputs.end(), byName);
    // Handing back the old object lets a holder see from the pointer alone that nothing changed.
    if (previous && previous->inputs_ == inputs && previous->outputs_ == outputs) return previous;
    return std::make_shared<const AudioDeviceLists>(std::move(inputs), std::move(outputs));
}

const std::shared_ptr<const AudioDeviceLists>& AudioDeviceLists::none() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const auto empty = std::make_shared<const AudioDeviceLists>();
    return empty;
}

AudioDeviceLists::Index AudioDeviceLists::indexed(const std::vector<AudioDevice>& devices) {
    Index index;
    // emplace keeps the first of a uid listed twice, as a search from the front finds it.
    for (std::size_t i = 0; i < devices.size(); ++i) index.emplace(devices[i].uid, i);
    return index;
}

// The pointer leads into this object's list, so it is good only while these lists are held; an
// unknown uid gives null.
const AudioDevice* AudioDeviceLists::input(std::string_view uid) const {
    const auto found = inputIndex_.find(uid);
    return found == inputIndex_.end() ? nullptr : &inputs_[found->second];
}

const AudioDevice* AudioDeviceLists::output(std::string_view uid) const {
    const auto found = outputIndex_.find(uid);
    return found == outputIndex_.end() ? nullptr : &outputs_[found->second];
}

}  // namespace fw
