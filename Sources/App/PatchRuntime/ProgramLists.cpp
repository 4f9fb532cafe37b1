// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/ProgramLists.hpp"

#include <string_view>

#include "CoreAudio/RunningApplications.hpp"

namespace fw {
namespace {

// The program's own identifier: its own sound is never offered as a source.
constexpr std::string_view kOwnBundleID = "design.kelvane.ferrowave";

}  // namespace

std::shared_ptr<const ProgramLists> ProgramLists::current(std::shared_ptr<const ProgramLists> previous) {
    ProgramLists lists;
    for (auto& process : AudioProcessLister::runningProcesses(false)) {
        // Recorded before the filter below, so `running` also holds silent programs and this
        // program itself.
        if (const auto app = RunningApplications::application(process.pid); app && app->bundleIdentifier)
            lists.running.insert(*app->bundleIdentifier);
        if (!process.bundleID || *process.bundleID == kOwnBundleID) continue;
        // Moved from only here, after its last use in the loop.
        if (process.audioActive || process.isRegularApp) lists.available.push_back(std::move(process));
    }
    // The comparison covers the order of `available` too, so the same programs in another order
    // give new lists.
    if (previous && *previous == lists) return previous;
    return std::make_shared<const ProgramLists>(std::move(lists));
}

const std::shared_ptr<const ProgramLists>& ProgramLists::none() {
    // Made on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const auto empty = std::make_shared<const ProgramLists>();
    return empty;
}

}  // namespace fw
