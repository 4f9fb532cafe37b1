// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Foundation/Time.hpp"

namespace fw {

/// The log's copy on disk. Lines handed over from any thread wait in a bounded queue for one writer
/// thread, so no caller ever waits on the disk; when the queue is full a line is dropped and counted,
/// and the file says how many were lost. At the size cap the file becomes `<name>.1`, the older ones
/// move up a number and the oldest beyond `generations` is removed; while that cannot be done the file
/// keeps what it holds and takes no more. A file or folder that cannot be written, and anything but a
/// regular file at the file's place (opened without waiting: a pipe never blocks the writer), is reported
/// once per failing stretch and the lines are dropped until it can be written again.
/// Thread: any (not real time).
class LogFile {
public:
    struct Options {
        std::filesystem::path file;
        std::uintmax_t maxBytes = 1024 * 1024;
        /// Older files kept besides the current one.
        int generations = 3;
        std::size_t queueCapacity = 4096;
        /// Told, on the writer thread, why the file cannot be written; once until a write succeeds again.
        std::function<void(const std::string&)> report;
        /// False: lines only queue until start() (tests fill the queue first).
        bool startWriter = true;
        /// How long the end waits for the writer at most.
        std::chrono::milliseconds closeWait{2000};
    };

    explicit LogFile(Options options);
    /// Writes what is queued, then ends the writer; waits no longer than `closeWait` for it, and leaves
    /// a writer that hangs on the disk to end with the process.
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    /// Queues one line (without its line feed), stamped with `time`; never waits on the disk.
    void append(WallTime time, std::string_view text);
    void start();
    /// Waits until every line queued before the call is written or dropped; returns at once while the
    /// writer has not started.
    void flush();

    /// Lines dropped because the queue was full, since construction.
    std::uint64_t droppedCount() const;

    /// The file of generation `n` (0: the current file, 1: `<name>.1`, …).
    static std::filesystem::path generation(const std::filesystem::path& file, int n);
    /// The newest `count` lines over the current file and its older generations, oldest first. Files
    /// that are missing or unreadable are skipped.
    static std::vector<std::string> lastLines(const std::filesystem::path& file, int generations, std::size_t count);

    /// "2026-03-01T09:30:00.250Z " before the text.
    static std::string stamped(WallTime time, std::string_view text);

private:
    struct Core;
    /// Shared with the writer thread, which keeps it when it is left to end with the process.
    std::shared_ptr<Core> core_;
    std::thread writer_;
};

}  // namespace fw
