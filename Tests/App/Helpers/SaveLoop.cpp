// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
// Saves the patch list, the scenarios and a setting again and again, the way the stores do, into the data
// folder FERROWAVE_HOME names, and prints the number of each finished round: the crash test kills it at
// random points and then reads what it left. Starts as the stores start, removing what an earlier
// killed run left beside the files.
#include <cstdio>
#include <string>
#include <vector>

#include "App/DeviceStore/Scenario.hpp"
#include "App/DeviceStore/StoredFile.hpp"
#include "App/PatchModel/PatchConfig.hpp"
#include "Foundation/UserDefaults.hpp"

int main() {
    using namespace fw;
    StoredFile devices("devices.json");
    StoredFile scenarios("scenarios.json");
    (void)devices.read();
    (void)scenarios.read();
    for (long round = 1;; ++round) {
        // Every patch of one round carries the round's name, and the list grows and shrinks, so a file
        // mixed from two saves or cut short shows.
        std::vector<PatchConfig> patches(static_cast<std::size_t>(1 + round % 7));
        for (auto& patch : patches) patch.name = "P" + std::to_string(round);
        if (!devices.write(JsonCoding::encode(patches))) return 1;
        const std::vector<Scenario> list(
            1 + static_cast<std::size_t>(round % 3),
            Scenario{.name = "S" + std::to_string(round), .icon = "mic.fill", .configs = patches});
        if (!scenarios.write(JsonCoding::encode(list))) return 1;
        UserDefaults::standard().set("round", PlistValue(static_cast<std::int64_t>(round)));
        UserDefaults::standard().flush();
        std::printf("%ld\n", round);
        std::fflush(stdout);
    }
}
