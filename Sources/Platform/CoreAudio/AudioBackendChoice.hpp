// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fw {

/// Which back end serves the hardware layer, and the log line that says why.
struct AudioBackendChoice {
    enum class Kind { pipeWire, simulated };

    Kind kind = Kind::simulated;
    /// For the program's log; a warning when the choice is not what was asked for.
    std::string message;
    bool isWarning = false;
};

/// Chooses and installs the back end of the hardware layer, once at start-up before any hardware-layer
/// call. FERROWAVE_AUDIO=pipewire or =simulated asks for one; unset, the PipeWire daemon of the session
/// serves when it answers, else the simulated hardware with its demonstration devices (also when
/// PipeWire was asked for and does not answer: the program still starts, and the log says so).
/// The caller writes `message` to the program's log. Thread: main queue.
AudioBackendChoice chooseAudioBackend();
/// The same, with what FERROWAVE_AUDIO says passed in (none: unset).
AudioBackendChoice chooseAudioBackend(std::optional<std::string_view> requested);

}  // namespace fw
