// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fw::test {

/// The seed of a test that draws its cases at random: FW_TEST_SEED when set (the one variable for every such
/// test, and for the order ctest's shuffled runs take), else the test's own. Printed, so that a run that
/// failed is repeated with the seed it names.
inline unsigned randomSeed(unsigned fallback) {
    const char* given = std::getenv("FW_TEST_SEED");
    const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : fallback;
    std::printf("random cases from seed %u (FW_TEST_SEED=%u repeats them)\n", seed, seed);
    return seed;
}

/// How many random cases a test draws: FW_TEST_RUNS when set (a long run by hand), else the test's own number.
inline int randomRuns(int fallback) {
    const char* given = std::getenv("FW_TEST_RUNS");
    const int runs = given ? std::atoi(given) : fallback;
    return runs > 0 ? runs : fallback;
}

}  // namespace fw::test
