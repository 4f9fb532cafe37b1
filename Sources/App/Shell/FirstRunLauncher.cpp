// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Shell/FirstRunLauncher.hpp"

#include "App/Shell/WhatsNew.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {

void FirstRunLauncher::mainContentAppeared(UserDefaults& defaults, const std::vector<std::filesystem::path>& noteURLs) {
    if (defaults.boolValue(onboardingShownKey).value_or(false)) {
        later(1.0, &Steps::offerDriver);
        if (WhatsNew::isPending(noteURLs, defaults)) later(0.8, &Steps::presentWhatsNew);
        return;
    }
    // The notes of the version the user starts with are no news to them.
    if (const auto newest = WhatsNew::newestVersion(noteURLs)) defaults.set(WhatsNew::shownVersionKey, *newest);
    later(0.6, &Steps::openOnboarding);
}

void FirstRunLauncher::later(double delay, std::function<void()> Steps::*step) const {
    if (!((*steps_).*step)) return;
    DispatchQueue::main().asyncAfter(fromSeconds(delay), [steps = std::weak_ptr<const Steps>(steps_), step] {
        if (const auto alive = steps.lock()) ((*alive).*step)();
    });
}

}  // namespace fw
