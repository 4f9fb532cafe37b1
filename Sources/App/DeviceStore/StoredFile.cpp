// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/StoredFile.hpp"

#include <fmt/format.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/ISO8601.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SaveHealth.hpp"
#include "Foundation/SaveQueue.hpp"

namespace fw {

// What the queue's writes, the immediate ones and the held one share: one write at a time, and only a
// save newer than the one on the disk is written.
struct StoredFile::Writes {
    std::mutex mutex;
    std::uint64_t next = 0;     // main queue only
    std::uint64_t written = 0;  // guarded by mutex: the newest save that reached the disk
    // Guarded by mutex: the held save, its number and where it goes; no encoder when none is held.
    std::uint64_t held = 0;
    std::function<Json()> encodeHeld;
    std::filesystem::path heldURL;
};

namespace {

struct Outcome {
    bool stored = false;
    std::string failure;  // SaveHealth's text; empty when stored
};

/// Encodes and writes; logs a failure. Thread: any.
Outcome store(const std::string& fileName, const std::filesystem::path& url, const Json& content) {
    std::string text;
    try {
        text = content.dump();
    } catch (const Json::exception& error) {
        FWLog::error(FWLog::Category::app, fmt::format("{} nicht gesichert: {}", fileName, error.what()));
        return {false, SaveFailure::notUTF8()};
    }
    try {
        FileIO::writeAtomically(url, text);
    } catch (const FileError& error) {
        FWLog::error(FWLog::Category::app, fmt::format("{} nicht gesichert: {}", fileName, error.what()));
        return {false, SaveFailure::writeFailed(error)};
    }
    return {true, {}};
}

void tell(const std::string& fileName, const Outcome& outcome) {
    if (outcome.stored)
        SaveHealth::shared().succeeded(fileName);
    else
        SaveHealth::shared().failed(fileName, outcome.failure);
}

}  // namespace

StoredFile::StoredFile(std::string fileName) : fileName_(std::move(fileName)), writes_(std::make_shared<Writes>()) {
    finishing_ = SaveQueue::whenFinishing([weak = std::weak_ptr<Writes>(writes_), name = fileName_] {
        const auto writes = weak.lock();
        if (!writes) return;
        std::lock_guard lock(writes->mutex);
        const auto encode = std::exchange(writes->encodeHeld, nullptr);
        if (!encode || writes->held <= writes->written) return;
        // The program ends: whether it was stored is in the log, the main queue may never run again.
        if (store(name, writes->heldURL, encode()).stored) writes->written = writes->held;
    });
}

DispatchQueue& StoredFile::saveQueue() { return SaveQueue::shared(); }

std::filesystem::path StoredFile::url() const { return Paths::applicationSupport() / fileName_; }

std::optional<std::vector<std::uint8_t>> StoredFile::read() {
    // The stores start once the single-instance guard is held: a save of this file under way is this run's,
    // which the removal passes over.
    for (const auto& leftover : FileIO::removeLeftoverTemporaries(url(), std::chrono::seconds(0)))
        FWLog::info(FWLog::Category::app, fmt::format("Reste eines abgebrochenen Speicherns entfernt: {}",
                                                      leftover.filename().string()));
    try {
        // More than the reader takes is kept as unreadable, rather than held whole in memory first.
        return FileIO::readExisting(url(), JsonCoding::Limits{}.maxBytes);
    } catch (const FileError& error) {
        keep(fmt::format("{} nicht lesbar: {}", fileName_, error.what()));
        return std::nullopt;
    }
}

std::optional<std::string> StoredFile::setAside(const std::vector<std::uint8_t>& bytes, std::string_view reason) {
    auto aside = url();
    aside += ".corrupt-" + ISO8601::format(Clock::wallNow());
    const std::string name = aside.filename().string();
    try {
        // Half a copy is never left under the name; a crash mid-copy leaves a temporary file that the
        // next start removes with the others.
        FileIO::writeNew(aside, bytes);
    } catch (const FileError& error) {
        keep(fmt::format("{} unlesbar ({}); Kopie {} fehlgeschlagen: {}", fileName_, reason, name,
                         std::strerror(error.code())));
        return std::nullopt;
    }
    FWLog::warn(FWLog::Category::app, fmt::format("{} unlesbar ({}); beiseitegelegt als {}", fileName_, reason, name));
    return name;
}

bool StoredFile::refused() {
    if (!kept_) return false;
    FWLog::error(FWLog::Category::app,
                 fmt::format("{} nicht gesichert: die Datei war beim Start nicht lesbar und wird nicht überschrieben",
                             fileName_));
    SaveHealth::shared().failed(fileName_, SaveFailure::keptUnreadable());
    return true;
}

bool StoredFile::write(const Json& content) {
    if (refused()) return false;
    const std::uint64_t save = ++writes_->next;
    Outcome outcome;
    {
        std::lock_guard lock(writes_->mutex);
        writes_->encodeHeld = nullptr;
        // Nothing newer can have reached the disk: saves are numbered on the main queue, this one last.
        outcome = store(fileName_, url(), content);
        if (outcome.stored) writes_->written = save;
    }
    tell(fileName_, outcome);
    return outcome.stored;
}

void StoredFile::writeLater(std::function<Json()> encode) {
    if (refused()) return;
    // This save takes what is held, and more.
    dropHeld();
    saveQueue().async([writes = writes_, save = ++writes_->next, name = fileName_, url = url(),
                       encode = std::move(encode)] {
        Outcome outcome;
        {
            std::lock_guard lock(writes->mutex);
            // A later save reached the disk first (an immediate one at quit): this one is stale.
            if (writes->written > save) return;
            outcome = store(name, url, encode());
            if (outcome.stored) writes->written = save;
        }
        DispatchQueue::main().async([name, outcome] { tell(name, outcome); });
    });
}

void StoredFile::hold(std::function<Json()> encode) {
    if (kept_) return;
    std::lock_guard lock(writes_->mutex);
    writes_->held = ++writes_->next;
    writes_->encodeHeld = std::move(encode);
    writes_->heldURL = url();
}

void StoredFile::dropHeld() {
    std::lock_guard lock(writes_->mutex);
    writes_->encodeHeld = nullptr;
}

void StoredFile::keep(std::string_view why) {
    kept_ = true;
    FWLog::error(FWLog::Category::app,
                 fmt::format("{} — die Datei bleibt unverändert; bis zum nächsten Start wird nichts gesichert", why));
    // Told now, not at the first save: what the user sees from the start is not what the file holds.
    SaveHealth::shared().failed(fileName_, SaveFailure::keptUnreadable());
}

}  // namespace fw
