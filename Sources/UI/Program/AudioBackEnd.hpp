// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// The one place the program chooses who serves its hardware layer. Until a back end for the
/// desktop's sound server exists, the program runs on the simulated hardware with a small
/// demonstration set: a microphone speaking a test voice, speakers and headphones, and a music
/// program playing. Thread: main, before the application object makes the device store.
void startAudioBackEnd();

}  // namespace fw
