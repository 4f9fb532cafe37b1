// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "Support/TestEnvironment.hpp"

// Starts GoogleMock, which starts GoogleTest too, then installs the test environment before any
// test runs.
int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    fw::test::installTestEnvironment();
    return RUN_ALL_TESTS();
}
