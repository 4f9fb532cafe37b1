// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Shell/AppSoundFeedback.hpp"

#include "App/Shell/AppLifecycle.hpp"
#include "App/Shell/FeedbackSoundOutput.hpp"
#include "App/Shell/FeedbackSounds.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {

AppSoundFeedback& AppSoundFeedback::shared() {
    // Never destroyed: a store may still confirm a gesture while the process ends.
    static auto* output = new FeedbackSoundOutput();
    static auto* sounds = new FeedbackSounds(*output, UserDefaults::standard(), Paths::resources() / "Sounds");
    // The hardware layer goes with the process's statics; the output, which outlives them, lets go first.
    static const Subscription closing = AppLifecycle::shared().willTerminate.connect([] { output->close(); });
    return *sounds;
}

}  // namespace fw
