// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <functional>

namespace fw::test {

/// The folder FERROWAVE_HOME points at for the running test: fresh and empty at the start of every
/// test, removed after it.
std::filesystem::path testHome();

/// Installs the per-test environment into GoogleTest: virtual time from the first instant of each test
/// (pending work of the previous test is dropped), a fresh FERROWAVE_HOME and user defaults, and then
/// every reset registered with resetBeforeEachTest().
void installTestEnvironment();

/// Registers `reset` to run before every test: how a test binary puts back the process-wide state of
/// the modules it links (singletons, rings, buses), so that no test depends on what an earlier one left
/// behind, in whatever order the tests run. Returns true, for use in a static initialiser.
/// Thread: static initialisation of the test binary, before main().
bool resetBeforeEachTest(std::function<void()> reset);

}  // namespace fw::test
