// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>

/// The user presets of effect units: binary property lists with the extension "plist", one sub-folder per
/// unit, below one folder of the user's data. Thread: main queue.
namespace fw::AUPresetStore {

/// "presets" in the Application Support folder, computed on each use. Not created here.
std::filesystem::path folder();

}  // namespace fw::AUPresetStore
