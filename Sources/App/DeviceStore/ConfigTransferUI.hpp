// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/DeviceStore/ModalAlerts.hpp"

namespace fw {

class DevicesStore;

/// The export and import commands of the application menu and the settings. The user interface shows
/// the save or open panel (the export type, "Ferrowave.ferrowave" proposed; for opening also JSON, one
/// file) and hands the chosen file in; nothing chosen means the user cancelled. Confirmations and
/// failures are shown through `alerts`. Thread: main queue.
namespace ConfigTransferUI {

/// Writes the whole configuration to `file`; a failure is shown as "Export fehlgeschlagen: …".
void runExport(const DevicesStore& devices, ModalAlerts& alerts, const std::optional<std::filesystem::path>& file);

/// What a running import tells the user.
struct ImportProgress {
    /// The step under way ("Datei wird gelesen …"); empty while none is (the question is open, or the
    /// import is over).
    std::string step;
    /// Whether cancelling still leaves everything as it is.
    bool cancellable = false;
    /// The last report of the import: it is done, failed or was not confirmed.
    bool over = false;

    friend bool operator==(const ImportProgress&, const ImportProgress&) = default;
};

/// A running import; cancel() ends it while it has not been confirmed.
class ImportRun {
public:
    void cancel() noexcept { cancelled_ = true; }
    bool isCancelled() const noexcept { return cancelled_; }

private:
    std::atomic<bool> cancelled_{false};
};

/// Reads `file` on a queue of its own (a file too large is refused before a byte is read, a cancel ends
/// the read) and checks it there, asks for confirmation and imports it once confirmed: the backup and the
/// presets are written on that queue, the settings and patches taken over on the main queue, which never
/// waits for the disk. No save of the user's data waits for an import. `progress` learns each step on the main queue, the last time with no step. A failure is shown
/// as "Import fehlgeschlagen: …". `alerts` must outlive the import; a device store that goes ends it.
/// Returns the run, none when no file was chosen.
std::shared_ptr<ImportRun> runImport(DevicesStore& devices, ModalAlerts& alerts,
                                     const std::optional<std::filesystem::path>& file,
                                     std::function<void(const ImportProgress&)> progress = {});

}  // namespace ConfigTransferUI
}  // namespace fw
