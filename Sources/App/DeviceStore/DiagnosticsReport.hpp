// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

class DevicesStore;
class GraphStore;

/// The plain-text report that goes with a bug report: versions, driver and permissions, the settings that
/// shape the audio path, the live structure of every patch, the audio devices, the installed effects of
/// other makers, recent crash reports, the last 500 log lines and the last 1000 lines of the log file
/// (earlier runs included), with the user's description on top.
/// Built from the live state on every call; nothing of it is kept. Nothing in it can fail: every missing
/// value has a fallback text. Thread: main queue, but where a member says otherwise.
namespace DiagnosticsReport {

/// What the report says about the machine, read from the system by `current()`.
struct Host {
    std::string operatingSystem;
    std::string hardwareModel;
    std::vector<std::string> preferredLanguages;
    std::string localeIdentifier;

    static Host current();
};

/// What the report reads from files: the names of the newest crash reports and the last lines of the
/// log file, earlier runs included.
struct Files {
    std::vector<std::string> crashReports;
    std::vector<std::string> logFileLines;

    /// Reads them from the disk. Thread: any.
    static Files read();
};

/// The report of every patch of `devices`, with `userNote` on top (trimmed; left out when blank).
std::string collect(const DevicesStore& devices, std::string_view userNote);

/// The same without waiting for the disk: the live state is read now, the files on the save queue;
/// `done` then runs on the main queue with the report.
void collectLater(const DevicesStore& devices, std::string_view userNote, std::function<void(std::string)> done);

/// The report of these patches, in order, on the given machine.
std::string collect(const std::vector<const GraphStore*>& patches, std::string_view userNote, const Host& host);

/// The program's version and build: "<short version> (<build>)", "0.0" and "-" where they are missing.
std::string appVersion();

/// The machine's model as the firmware names it; "unbekannt" when it names none.
std::string hardwareModel();

/// The German or technical name of a device's transport four-character code; "transport <code>" for
/// codes without one.
std::string transportName(std::uint32_t transportType);

/// A section's heading line, preceded by an empty line: "── <title> " and a rule that fills the title to
/// 40 characters.
std::string header(std::string_view title);

/// "an" or "aus": the stored setting under `key` when there is one, else `defaultValue`.
std::string flag(std::string_view key, bool defaultValue);

}  // namespace DiagnosticsReport
}  // namespace fw
