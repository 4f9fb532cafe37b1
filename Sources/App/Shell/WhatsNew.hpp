// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FerrowaveCore/ReleaseNotes/ReleaseNotes.hpp"

namespace fw {
class UserDefaults;
}

/// The release notes the program ships ("<version>.<language>.md" at the top of its resources or in
/// their "ReleaseNotes" folder) and whether the newest version's notes are still to be shown once.
/// Thread: main queue.
namespace fw::WhatsNew {

inline constexpr std::string_view shownVersionKey = "whatsNewShownVersion";

/// Every Markdown file of `resources`: the top level first, then "ReleaseNotes", each sorted by name.
std::vector<std::filesystem::path> noteURLs(const std::filesystem::path& resources);
/// The program's own notes files.
std::vector<std::filesystem::path> noteURLs();

/// The newest version among the files' names; nothing without a notes file.
std::optional<std::string> newestVersion(const std::vector<std::filesystem::path>& urls);

/// The newest version's notes in `language`, else in German; nothing when neither file is there or the
/// file does not read as UTF-8 text.
std::optional<ReleaseNotes> load(const std::vector<std::filesystem::path>& urls, std::string_view language);
/// The program's own, in the language its texts are shown in.
std::optional<ReleaseNotes> load();

/// Whether the newest version differs from the one last shown (plain text comparison, so a downgrade
/// shows the older notes once too).
bool isPending(const std::vector<std::filesystem::path>& urls, const UserDefaults& defaults);

/// The sheet came on screen with `notes`: logs it and records the newest version as shown.
void recordShown(const std::optional<ReleaseNotes>& notes, const std::vector<std::filesystem::path>& urls,
                 UserDefaults& defaults);

}  // namespace fw::WhatsNew
