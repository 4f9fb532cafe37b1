// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Shell/FirstRunLauncher.hpp"

#include "App/Shell/WhatsNew.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {

void FirstRunLauncher::mainContentAppeared(UserDefaults& defaults, const std::vector<std::filesystem::path>& noteURLs) {
    auto& main = DispatchQueue::main();
    if (defaults.boolValue(onboardingShownKey).value_or(false)) {
        if (steps_.offerDriver) main.asyncAfter(fromSeconds(1.0), steps_.offerDriver);
        if (WhatsNew::isPending(noteURLs, defaults) && steps_.presentWhatsNew)
            main.asyncAfter(fromSeconds(0.8), steps_.presentWhatsNew);
        return;
    }
    // The notes of the version the user starts with are no news to them.
    if (const auto newest = WhatsNew::newestVersion(noteURLs)) defaults.set(WhatsNew::shownVersionKey, *newest);
    if (steps_.openOnboarding) main.asyncAfter(fromSeconds(0.6), steps_.openOnboarding);
}

}  // namespace fw
