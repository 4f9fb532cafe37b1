// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// What a bug report sends: the user's note, the diagnostics report as a file, and the mail that carries
/// both to the maker's support.
/// Thread: main queue.
namespace fw::BugReport {

inline constexpr std::string_view fileName = "Ferrowave-Diagnose.txt";
inline constexpr std::string_view supportAddress = "support@kelvane.design";

/// The note as typed when it holds more than spaces, tabs and line breaks; else the standard text.
std::string messageText(std::string_view note);
/// "Ferrowave Fehlerbericht — <version>".
std::string subject(std::string_view appVersion);
/// The mail address with the subject and the body, percent-encoded; `attached` says whether the body
/// asks the user to attach the diagnostics file.
std::string mailtoURL(std::string_view subject, std::string_view message, bool attached);

/// Writes `report` to `path`, replacing a file there, on the save queue; `done` then runs on the main queue
/// with the reason in the user's words when it failed, nothing when the file was written.
void write(const std::filesystem::path& path, std::string report,
           std::function<void(std::optional<std::string> failure)> done);

/// The user's own folder for the report a mail takes along, made when missing: "ferrowave" in the
/// session's runtime folder ($XDG_RUNTIME_DIR) when that is the user's alone, else a folder of its own,
/// made once per run in the shared temporary folder. Nobody else can enter it, so no file another user
/// left under the report's name can take the report's place. Throws FileError.
/// Thread: save queue.
std::filesystem::path privateFolder();

/// Writes `report` as the file "Ferrowave-Diagnose.txt", readable by the user alone, into the folder
/// `folder` names (asked on the save queue, where it may make the folder); `done` then runs on the main
/// queue with the file, or with nothing when it could not be written.
void writeAttachment(std::function<std::filesystem::path()> folder, std::string report,
                     std::function<void(std::optional<std::filesystem::path> file)> done);

}  // namespace fw::BugReport
