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

/// The folder the simulated audio server loads its plug-ins from, the companion driver among them:
/// $FERROWAVE_HOME/simulated-audio/plug-ins, else ferrowave-simulated-audio/plug-ins beside the
/// Application Support folder ($XDG_DATA_HOME, else ~/.local/share). Not created here.
std::filesystem::path halPlugIns();

/// The user's data folder, which other programs' folders sit in: $FERROWAVE_HOME, else $XDG_DATA_HOME,
/// else ~/.local/share. Not created here.
std::filesystem::path userData();

/// The desktop's folder of programs started at login: $FERROWAVE_HOME/autostart, else
/// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart. Not created here.
std::filesystem::path autostart();

/// The folder crash reports of the program are kept in: $FERROWAVE_HOME/Logs/DiagnosticReports, else
/// Ferrowave/DiagnosticReports in the user's state folder ($XDG_STATE_HOME, else ~/.local/state).
/// Not created here.
std::filesystem::path diagnosticReports();

/// The program's log file, in the Application Support folder: Logs/ferrowave.log (older generations
/// beside it as ferrowave.log.1, …). Not created here.
std::filesystem::path logFile();

/// The program's resources (fonts, sounds, release notes, the shipped driver): "share/ferrowave" beside
/// the executable's folder or one of its parents ("/usr/bin" → "/usr/share/ferrowave"; a build folder links
/// it to the source tree's Resources), so a relocated install finds its own. $FERROWAVE_RESOURCES wins.
std::filesystem::path resources();

}  // namespace fw::Paths
