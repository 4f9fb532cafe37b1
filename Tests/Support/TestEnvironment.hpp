// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>

namespace fw::test {

/// The folder FERROWAVE_HOME points at for the running test: fresh and empty at the start of every
/// test, removed after it.
std::filesystem::path testHome();

/// Installs the per-test environment into GoogleTest: virtual time from the first instant of each test
/// (pending work of the previous test is dropped) and a fresh FERROWAVE_HOME.
void installTestEnvironment();

}  // namespace fw::test
