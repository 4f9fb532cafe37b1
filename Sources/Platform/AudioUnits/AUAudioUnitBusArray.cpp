// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/AUAudioUnitBusArray.hpp"

#include <utility>

namespace fw {

// Takes over the given list of shared buses without checking it; a bus's position in the list is
// its number.
AUAudioUnitBusArray::AUAudioUnitBusArray(AUAudioUnitBusType busType,
                                         std::vector<std::shared_ptr<AUAudioUnitBus>> busses)
    : busType_(busType), busses_(std::move(busses)) {}

}  // namespace fw
