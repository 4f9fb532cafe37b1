// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/ConfigTransferUI.hpp"

#include <chrono>
#include <utility>
#include <variant>

#include "App/DeviceStore/ConfigTransfer.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/SaveQueue.hpp"

namespace fw::ConfigTransferUI {
namespace {

void showFailure(ModalAlerts& alerts, std::string_view prefix, std::string_view description) {
    alerts.show(ModalAlert{.title = localized(prefix) + std::string(description), .style = ModalAlert::Style::warning},
                {});
}

using Archive = ConfigTransfer::Archive;
using Progress = std::function<void(const ImportProgress&)>;

// An import reads, checks and backs up here, never on the save queue: an archive of hundreds of megabytes
// would hold back every save asked behind it.
DispatchQueue& importQueue() {
    static DispatchQueue queue("design.kelvane.ferrowave.import");
    return queue;
}

// One import from the chosen file to the patches taken over; each step hands the next to the other queue.
struct Import {
    std::shared_ptr<ImportRun> run;
    DevicesStore::WeakRef devices;
    ModalAlerts* alerts;
    Progress progress;

    void tell(std::string step, bool cancellable, bool over = false) const {
        if (progress) progress({std::move(step), cancellable, over});
    }
    void finish() const { tell({}, false, true); }
    void fail(std::string_view description) const {
        finish();
        showFailure(*alerts, "Import fehlgeschlagen: ", description);
    }

    // Main queue: the file is read and checked on the import queue.
    void read(std::filesystem::path file) const {
        tell(localized("Datei wird gelesen und geprüft …"), true);
        importQueue().async([self = *this, file = std::move(file)] {
            std::variant<std::shared_ptr<Archive>, std::string> outcome;
            const auto cancelled = [run = self.run.get()] { return run->isCancelled(); };
            try {
                // A cancel ends the read within a piece of the file; a read cancelled is not checked.
                if (!cancelled()) {
                    auto data = ConfigTransfer::readArchiveFile(file, cancelled);
                    if (!cancelled()) {
                        auto archive = std::make_shared<Archive>(ConfigTransfer::decode(data));
                        ConfigTransfer::takeLegacyCardColumns(*archive);
                        outcome = std::move(archive);
                    }
                }
            } catch (const ConfigTransfer::TransferError& error) {
                outcome = error.description();
            } catch (const std::exception& error) {
                outcome = std::string(error.what());
            }
            DispatchQueue::main().async([self, outcome = std::move(outcome)] { self.ask(outcome); });
        });
    }

    // Main queue: the checked archive, or why it was refused.
    void ask(const std::variant<std::shared_ptr<Archive>, std::string>& outcome) const {
        if (run->isCancelled() || !devices.get()) return finish();
        if (const auto* failure = std::get_if<std::string>(&outcome)) return fail(*failure);
        tell({}, false);
        confirm(*alerts, localized("Konfiguration importieren?"),
                localized("Ersetzt alle virtuellen Geräte, Einstellungen und Presets. Die aktuelle Konfiguration "
                          "wird vorher als Sicherung abgelegt."),
                localized("Importieren"),
                [self = *this, archive = std::get<std::shared_ptr<Archive>>(outcome)](bool confirmed) {
                    if (confirmed)
                        self.backUp(archive);
                    else
                        self.finish();
                });
    }

    // Main queue: the configuration of now is taken here and written on the import queue, with the
    // archive's presets; nothing is replaced when the backup fails.
    void backUp(std::shared_ptr<Archive> archive) const {
        DevicesStore* store = devices.get();
        if (!store) return finish();
        tell(localized("Aktuelle Konfiguration wird gesichert …"), false);
        auto write = [self = *this, archive, patches = ConfigTransfer::snapshots(*store),
                      settings = ConfigTransfer::collectSettings()]() mutable {
            std::optional<std::string> failure;
            try {
                ConfigTransfer::writeBackup(ConfigTransfer::backupData(std::move(patches), std::move(settings)));
                ConfigTransfer::restorePresets(archive->presets);
            } catch (const ConfigTransfer::TransferError& error) {
                failure = error.description();
            } catch (const std::exception& error) {
                failure = ConfigTransfer::TransferError::backupFailed(error.what()).description();
            }
            DispatchQueue::main().async([self, archive, failure] { self.takeOver(*archive, failure); });
        };
        // The presets saved a moment ago belong in the backup: it starts once the saves asked before it
        // are on the disk, and no save waits for it.
        SaveQueue::shared().async([write = std::move(write)]() mutable { importQueue().async(std::move(write)); });
    }

    // Main queue.
    void takeOver(const Archive& archive, const std::optional<std::string>& failure) const {
        if (failure) return fail(*failure);
        if (DevicesStore* store = devices.get()) ConfigTransfer::applyImported(archive, *store);
        finish();
    }
};

}  // namespace

void runExport(const DevicesStore& devices, ModalAlerts& alerts, const std::optional<std::filesystem::path>& file) {
    if (!file) return;
    try {
        // What an export killed while it wrote here left behind goes now.
        FileIO::removeLeftoverTemporaries(*file, std::chrono::minutes(1));
        FileIO::writeAtomically(*file, ConfigTransfer::exportData(devices));
    } catch (const std::exception& error) {
        showFailure(alerts, "Export fehlgeschlagen: ", error.what());
    }
}

std::shared_ptr<ImportRun> runImport(DevicesStore& devices, ModalAlerts& alerts,
                                     const std::optional<std::filesystem::path>& file,
                                     std::function<void(const ImportProgress&)> progress) {
    if (!file) return nullptr;
    auto run = std::make_shared<ImportRun>();
    Import{run, devices.weakRef(), &alerts, std::move(progress)}.read(*file);
    return run;
}

}  // namespace fw::ConfigTransferUI
