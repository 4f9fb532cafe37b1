// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>

/// Where the program keeps its files. FERROWAVE_HOME, when set, replaces both roots (tests point it at
/// a temporary folder).
namespace fw::Paths {

/// The Application Support folder: $FERROWAVE_HOME, else $XDG_DATA_HOME/Ferrowave, else
/// ~/.local/share/Ferrowave. Not created here.
std::filesystem::path applicationSupport();

/// The configuration folder that holds the user defaults: $FERROWAVE_HOME/config, else
/// $XDG_CONFIG_HOME/Ferrowave, else ~/.config/Ferrowave. Not created here.
std::filesystem::path configuration();

}  // namespace fw::Paths
