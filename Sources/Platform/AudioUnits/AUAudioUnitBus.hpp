// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "CoreAudio/AudioFormat.hpp"

namespace fw {

/// One input or output connection point of a unit and the format it carries.
/// Thread: the unit's owner (main queue).
class AUAudioUnitBus {
public:
    /// Throws AUError (formatNotSupported) for a format without channels or without a positive rate.
    explicit AUAudioUnitBus(const AudioFormat& format);

    const AudioFormat& format() const noexcept { return format_; }
    /// The host sets the format of each connection; throws AUError (formatNotSupported) as above and
    /// keeps the old format then.
    void setFormat(const AudioFormat& format);

private:
    AudioFormat format_;
};

}  // namespace fw
