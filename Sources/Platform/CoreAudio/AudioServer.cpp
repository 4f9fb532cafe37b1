// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/AudioServer.hpp"

#include "CoreAudio/SimulatedHardware.hpp"

namespace fw::AudioServer {

void restart() { SimulatedHardware::shared().restartAudioServer(); }

}  // namespace fw::AudioServer
