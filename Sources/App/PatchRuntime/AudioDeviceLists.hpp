// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FerrowaveCore/Devices/AudioDevice.hpp"

namespace fw {

/// The devices a patch offers and plays on, as one enumeration of the hardware gives them: every device
/// with inputs and every device with outputs (the driver's included), sorted by name, without the
/// program's own aggregates and the system's default-device stand-ins. The device store reads them once
/// and hands the same lists to every patch it refreshes; they never change once made, so patches share
/// them, and lookups by uid go through an index made once with them.
class AudioDeviceLists {
public:
    /// No devices.
    AudioDeviceLists() = default;
    /// The lists as given, each in its order.
    AudioDeviceLists(std::vector<AudioDevice> inputs, std::vector<AudioDevice> outputs);

    /// Reads the hardware's device list once; gives `previous` itself when it lists the same devices, so
    /// that patches holding it see no change without comparing. Thread: main queue.
    static std::shared_ptr<const AudioDeviceLists> current(std::shared_ptr<const AudioDeviceLists> previous = nullptr);
    /// The same from a reading of the hardware's device list.
    static std::shared_ptr<const AudioDeviceLists> of(std::vector<AudioDevice> devices,
                                                      std::shared_ptr<const AudioDeviceLists> previous = nullptr);
    /// The shared empty lists.
    static const std::shared_ptr<const AudioDeviceLists>& none();

    const std::vector<AudioDevice>& inputs() const noexcept { return inputs_; }
    const std::vector<AudioDevice>& outputs() const noexcept { return outputs_; }
    /// The first listed input (output) with the uid, or null; valid as long as these lists are.
    const AudioDevice* input(std::string_view uid) const;
    const AudioDevice* output(std::string_view uid) const;

    friend bool operator==(const AudioDeviceLists& a, const AudioDeviceLists& b) {
        return a.inputs_ == b.inputs_ && a.outputs_ == b.outputs_;
    }

private:
    using Index = std::map<std::string, std::size_t, std::less<>>;

    static Index indexed(const std::vector<AudioDevice>& devices);

    std::vector<AudioDevice> inputs_;
    std::vector<AudioDevice> outputs_;
    Index inputIndex_;
    Index outputIndex_;
};

}  // namespace fw
