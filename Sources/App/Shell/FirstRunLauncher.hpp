// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace fw {

class UserDefaults;

/// Set once the user finished or skipped the onboarding; never cleared.
inline constexpr std::string_view onboardingShownKey = "onboardingShownV1";

/// What the program puts in front of the user each time the main window's content comes on screen: on
/// the first run the onboarding (0.6 s later), having marked the shipped release notes as seen; on later
/// runs the release notes when they are new (0.8 s later) and the offer to install or update the driver
/// (1.0 s later). Keeps no state of its own; what is scheduled runs even when the window closes meanwhile.
/// Thread: main queue.
class FirstRunLauncher {
public:
    struct Steps {
        std::function<void()> openOnboarding;
        std::function<void()> presentWhatsNew;
        std::function<void()> offerDriver;
    };

    explicit FirstRunLauncher(Steps steps) : steps_(std::make_shared<const Steps>(std::move(steps))) {}

    void mainContentAppeared(UserDefaults& defaults, const std::vector<std::filesystem::path>& noteURLs);

private:
    /// Runs `step` after `delay` on the main queue, unless the launcher is gone by then.
    void later(double delay, std::function<void()> Steps::*step) const;

    // Shared with the steps waiting on the main queue, which hold it weakly: a launcher gone (its program
    // quit) runs none of them.
    std::shared_ptr<const Steps> steps_;
};

}  // namespace fw
