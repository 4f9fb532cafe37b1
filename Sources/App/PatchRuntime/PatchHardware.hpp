// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "App/PatchRuntime/AudioDeviceLists.hpp"
#include "App/PatchRuntime/InputControls.hpp"
#include "App/PatchRuntime/OutputControls.hpp"
#include "App/PatchRuntime/ProgramLists.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/Devices/AudioProcessLister.hpp"

namespace fw {

/// What one patch knows of the machine: the device and program lists of its last reading, and the
/// hardware controls (volumes, mutes, play-through, what each supports) of every sink and input device
/// it has read or written, by uid. Everything is returned by reference or pointer, valid until the
/// patch's next change of the hardware.
///
/// A patch store owns it and hands it out read-only (`GraphStore::hardware()`); its own operations make
/// every change and tell it in `PatchChange::inputs/outputs/…` and `outputControls`/`inputControls`.
/// Thread: main queue for every member.
class PatchHardware {
public:
    /// Input-capable devices.
    const std::vector<AudioDevice>& inputs() const noexcept { return deviceLists_->inputs(); }
    /// Output-capable devices, the driver's virtual devices included.
    const std::vector<AudioDevice>& outputs() const noexcept { return deviceLists_->outputs(); }
    /// The first listed input (output) device with the uid, or null.
    const AudioDevice* inputDevice(std::string_view uid) const { return deviceLists_->input(uid); }
    const AudioDevice* outputDevice(std::string_view uid) const { return deviceLists_->output(uid); }
    /// Both lists as read, shared with the other patches refreshed from the same reading.
    const std::shared_ptr<const AudioDeviceLists>& deviceLists() const noexcept { return deviceLists_; }

    const std::vector<AudioProcessInfo>& availableProcesses() const noexcept { return programLists_->available; }
    const std::set<std::string>& runningAppBundleIDs() const noexcept { return programLists_->running; }
    const std::shared_ptr<const ProgramLists>& programLists() const noexcept { return programLists_; }

    /// The controls of each sink (device, monitor or AirPlay speaker), by sink uid.
    const std::map<std::string, OutputControls, std::less<>>& outputControls() const noexcept { return outputControls_; }
    /// The controls of the input device of each device source, by source uid.
    const std::map<std::string, InputControls, std::less<>>& inputControls() const noexcept { return inputControls_; }
    /// One sink's (input's) controls, or null while nothing is known of them.
    const OutputControls* outputControls(std::string_view uid) const;
    const InputControls* inputControls(std::string_view uid) const;
    /// A copy of one sink's (input's) controls; all unknown for a uid nothing is known of.
    OutputControls outputControlsOf(std::string_view uid) const;
    InputControls inputControlsOf(std::string_view uid) const;

    // Changes, made by the owning store only.

    /// Takes the lists, also when they are equal, so that patches refreshed together hold one reading.
    void setDeviceLists(std::shared_ptr<const AudioDeviceLists> lists) { deviceLists_ = std::move(lists); }
    void setProgramLists(std::shared_ptr<const ProgramLists> lists) { programLists_ = std::move(lists); }
    /// Edits one entry; an entry left with nothing known is dropped. True when the entry changed.
    bool editOutputControls(const std::string& uid, const std::function<void(OutputControls&)>& edit);
    bool editInputControls(const std::string& uid, const std::function<void(InputControls&)>& edit);

private:
    std::shared_ptr<const AudioDeviceLists> deviceLists_ = AudioDeviceLists::none();
    std::shared_ptr<const ProgramLists> programLists_ = ProgramLists::none();
    std::map<std::string, OutputControls, std::less<>> outputControls_;
    std::map<std::string, InputControls, std::less<>> inputControls_;
};

}  // namespace fw
