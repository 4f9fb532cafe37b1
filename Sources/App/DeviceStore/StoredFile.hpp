// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Json.hpp"
#include "Foundation/Subscription.hpp"

namespace fw {

class DispatchQueue;

/// One file of the user's data in the Application Support folder ("devices.json", "scenarios.json"):
/// read whole when its store starts, replaced whole and atomically by every save. Nothing the user made
/// is lost on the way:
/// - a file that exists but cannot be read (permissions, an I/O error, no regular file, larger than the
///   JSON reader takes) is kept as it is: every later save of this run is refused, so a store that
///   started from its defaults cannot overwrite it;
/// - a file that does not decode is copied aside, unchanged, as "<name>.corrupt-<ISO 8601 time>" before
///   its store starts from its defaults, and the next save replaces it; when even the copy fails, the
///   file is kept as an unreadable one is.
/// Every failure is logged with FWLog.error and every save's outcome told to SaveHealth (on the main
/// queue), a refused save as a failure; nothing is thrown.
///
/// Saves while the user works go through writeLater(): the caller hands over a copy of its data, which
/// is encoded and written on the save queue, so the main queue never waits for the disk. Edits whose
/// save waits for a delay are handed over with hold(), and written only when the program ends before
/// that save (SaveQueue::finishPending), whatever the main queue is doing then. Saves reach the disk
/// in the order they were asked, whichever thread writes them: one that a later save overtook (an
/// immediate write() at quit, a held one at the end) is dropped.
/// Thread: main queue.
class StoredFile {
public:
    explicit StoredFile(std::string fileName);

    /// The serial queue every save of the user's data runs on, in the order asked.
    static DispatchQueue& saveQueue();

    const std::string& fileName() const noexcept { return fileName_; }
    /// The file in the Application Support folder, computed on each use.
    std::filesystem::path url() const;

    /// The whole file; nothing when it does not exist, or when it exists but cannot be read — then the
    /// file is kept (saves refused) and an error logged. First removes the temporary files that
    /// interrupted saves left beside it (the store starts once no other instance can be saving).
    std::optional<std::vector<std::uint8_t>> read();

    /// Copies the file the store could not decode (`bytes`, as read) beside itself, named after the
    /// current wall time; `reason` says what was wrong with it, for the log. The copy appears whole or not
    /// at all, and never in place of another. Returns the copy's file name; nothing when it failed, and
    /// the file is then kept as an unreadable one is.
    std::optional<std::string> setAside(const std::vector<std::uint8_t>& bytes, std::string_view reason);

    /// Writes `content` compactly (no indentation) in place of the file, creating its folder, and waits
    /// for a save under way on the queue first (at quit). A refused save or a failure of encoding,
    /// folder or write is logged and leaves the file as it was. Returns whether the file now holds
    /// `content`.
    bool write(const Json& content);

    /// The same on the save queue: `encode` runs there and makes what the file is to hold from the data
    /// it carries (a copy taken now). A refused save is told at once.
    void writeLater(std::function<Json()> encode);

    /// Keeps `encode` (a copy of the data taken now) in place of what was held before, to be encoded and
    /// written by SaveQueue::finishPending() unless a save asked later has reached the disk by then: the
    /// edits a delayed save will take, safe from a stop while the main queue is held.
    void hold(std::function<Json()> encode);
    /// Lets go of what is held: it is not to be written (saving was switched off).
    void dropHeld();

    /// Whether saves are refused for the rest of the run because the file on disk must be kept.
    bool isKept() const noexcept { return kept_; }

private:
    struct Writes;
    void keep(std::string_view why);
    bool refused();

    std::string fileName_;
    bool kept_ = false;
    std::shared_ptr<Writes> writes_;
    Subscription finishing_;
};

}  // namespace fw
