// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/AUAudioUnitBus.hpp"

#include "AudioUnits/AUError.hpp"

namespace fw {
namespace {

// Guards a bus's format on construction and on every change, throwing before the assignment so
// that a refused format leaves the old one in place.
const AudioFormat& checked(const AudioFormat& format) {
    // Written as a negation so that a NaN rate is refused too.
    if (format.channelCount == 0 || !(format.sampleRate > 0))
        throw AUError::status(AUStatus::formatNotSupported);
    return format;
}

}  // namespace

AUAudioUnitBus::AUAudioUnitBus(const AudioFormat& format) : format_(checked(format)) {}

void AUAudioUnitBus::setFormat(const AudioFormat& format) {
    format_ = checked(format);
}

}  // namespace fw
