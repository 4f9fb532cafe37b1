// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Foundation/Time.hpp"

namespace fw {

/// The log's copy on disk. Lines handed over from any thread wait in a bounded queue for one writer
/// thread, so no caller ever waits on the disk; when the queue is full a line is dropped and counted,
/// and the file says how many were lost. At the size cap the file becomes `<name>.1`, the older ones
/// move up a number and the oldest beyond `generations` is removed. A file or folder that cannot be
/// written is reported once per failing stretch and the lines are dropped until it can be written again.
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
    };

    explicit LogFile(Options options);
    /// Writes what is queued, then ends the writer.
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
    void run();
    void write(const std::string& text);
    bool writeChunk(const std::string& chunk);
    bool open();
    void rotate();
    void fail(const std::string& why);

    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::string> queue_;
    std::uint64_t droppedPending_ = 0;
    std::uint64_t droppedTotal_ = 0;
    std::uint64_t queuedSeq_ = 0;
    std::uint64_t doneSeq_ = 0;
    bool stopping_ = false;
    std::thread writer_;

    // Writer thread only.
    int fd_ = -1;
    std::uintmax_t size_ = 0;
    bool failing_ = false;
};

}  // namespace fw
