// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

/// The program among those the desktop starts at login: an autostart entry (a desktop file in the
/// desktop's autostart folder) that runs the program with launchArgument, so that it starts in the
/// tray. The entry is the truth: the status is read from it every time, so a change made in the
/// desktop's own settings shows at the next read. Its TryExec names the program, so the desktop passes
/// over an entry whose program has been removed.
/// Thread: main queue.
class LoginItem {
public:
    static constexpr std::string_view entryName = "design.kelvane.Ferrowave.desktop";
    /// The argument the entry starts the program with.
    static constexpr std::string_view launchArgument = "--autostart";

    /// `folder`: the autostart folder; `program`: the absolute path of the executable to start.
    LoginItem(std::filesystem::path folder, std::filesystem::path program);

    /// Paths::autostart() and this process's executable.
    static LoginItem& shared();

    /// The entry exists and the desktop would start it: neither "Hidden=true" nor
    /// "X-GNOME-Autostart-enabled=false" in its main group.
    bool isEnabled() const;
    /// Writes the entry (atomically, the folder created when missing); false when it could not be
    /// written or the program's path cannot be written into one.
    bool registerItem();
    /// Removes the entry; false when one is left behind. No entry is already success.
    bool unregisterItem();
    /// Writes an enabled entry anew when it is not the one registerItem() writes (an older version's,
    /// or one for a program that has moved); leaves a disabled or missing entry alone. False when an
    /// outdated entry could not be written.
    bool refresh();

    const std::filesystem::path& entryPath() const noexcept { return entry_; }

    /// The entry's text for `program`; nothing for a path a desktop file cannot hold (a line break or
    /// another control character).
    static std::optional<std::string> entryText(const std::filesystem::path& program);
    /// `program` as the Exec key's value: quoted, with the characters quoting reserves, the field-code
    /// "%" and the string escapes written out, so that the desktop runs exactly this path.
    static std::optional<std::string> execValue(const std::filesystem::path& program);

private:
    std::filesystem::path entry_;
    std::filesystem::path program_;
};

}  // namespace fw
