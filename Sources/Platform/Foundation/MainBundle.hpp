// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string_view>

#include "Foundation/PlistValue.hpp"

/// The program's own information, as a bundle's info dictionary carries it: "CFBundleShortVersionString"
/// (the version users see) and "CFBundleVersion" (the build number), both set by the build.
/// Thread: any.
namespace fw::MainBundle {

/// The value under `key`, or nothing when the program has none.
std::optional<PlistValue> object(std::string_view key);

/// Test hook: answers from `info` instead of the build's values; std::nullopt puts the build's back.
void overrideInfoForTesting(std::optional<PlistDictionary> info);

}  // namespace fw::MainBundle
