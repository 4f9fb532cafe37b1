// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/MainBundle.hpp"

#include <mutex>

namespace fw::MainBundle {
namespace {

// Looks keys up in one of two dictionaries: the one built once from build macros or, while it is
// set, a replacement that hides the first entirely. The mutex guards the replacement, so lookups
// return copies that stay valid after the lock is released.
std::mutex mutex;
std::optional<PlistDictionary> overridden;

PlistDictionary built() {
    PlistDictionary info{{"CFBundleShortVersionString", FW_APP_SHORT_VERSION}};
    // An empty build number leaves the key out, so object() answers nothing instead of an empty
    // string.
    if (std::string_view build = FW_APP_BUILD_NUMBER; !build.empty()) info.emplace("CFBundleVersion", build);
    return info;
}

}  // namespace

std::optional<PlistValue> object(std::string_view key) {
    static const PlistDictionary fromBuild = built();
    std::lock_guard lock(mutex);
    const PlistDictionary& info = overridden ? *overridden : fromBuild;
    const auto it = info.find(key);
    if (it == info.end()) return std::nullopt;
    return it->second;
}

void overrideInfoForTesting(std::optional<PlistDictionary> info) {
    std::lock_guard lock(mutex);
    overridden = std::move(info);
}

}  // namespace fw::MainBundle
