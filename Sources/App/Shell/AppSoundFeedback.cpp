// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Shell/AppSoundFeedback.hpp"

namespace fw {
namespace {

// The application shell gives the program its sounds; until then gestures are confirmed silently.
class SilentFeedback final : public AppSoundFeedback {
public:
    void play(Event) override {}
};

}  // namespace

AppSoundFeedback& AppSoundFeedback::shared() {
    static SilentFeedback feedback;
    return feedback;
}

}  // namespace fw
