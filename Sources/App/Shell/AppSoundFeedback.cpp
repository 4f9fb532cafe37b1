// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Shell/AppSoundFeedback.hpp"

#include "App/Shell/FeedbackSoundOutput.hpp"
#include "App/Shell/FeedbackSounds.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {

AppSoundFeedback& AppSoundFeedback::shared() {
    // Never destroyed: a store may still confirm a gesture while the process ends.
    static auto* output = new FeedbackSoundOutput();
    static auto* sounds = new FeedbackSounds(*output, UserDefaults::standard(), Paths::resources() / "Sounds");
    return *sounds;
}

}  // namespace fw
