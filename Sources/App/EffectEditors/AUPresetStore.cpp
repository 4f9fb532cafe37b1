// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/EffectEditors/AUPresetStore.hpp"

#include "Foundation/Paths.hpp"

namespace fw::AUPresetStore {

std::filesystem::path folder() { return Paths::applicationSupport() / "presets"; }

}  // namespace fw::AUPresetStore
