// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "AudioUnits/AUAudioUnitBus.hpp"

namespace fw {

enum class AUAudioUnitBusType { input, output };

/// The input or the output buses of a unit, in bus-number order.
class AUAudioUnitBusArray {
public:
    AUAudioUnitBusArray(AUAudioUnitBusType busType, std::vector<std::shared_ptr<AUAudioUnitBus>> busses = {});

    AUAudioUnitBusType busType() const noexcept { return busType_; }
    std::size_t count() const noexcept { return busses_.size(); }
    /// Bus `index`, which must be below count().
    AUAudioUnitBus& operator[](std::size_t index) const { return *busses_.at(index); }
    /// Units whose bus count is a setting (a mixer's inputs) replace their busses while not rendering.
    void replaceBusses(std::vector<std::shared_ptr<AUAudioUnitBus>> busses) { busses_ = std::move(busses); }

private:
    AUAudioUnitBusType busType_;
    std::vector<std::shared_ptr<AUAudioUnitBus>> busses_;
};

}  // namespace fw
