// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/LogFile.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <system_error>
#include <utility>

#include "Foundation/Clock.hpp"

namespace fw {
namespace fs = std::filesystem;

namespace {

// A line longer than this is cut: one runaway message must not push the whole log out of its files.
constexpr std::size_t maxLineBytes = 16 * 1024;

std::string errnoText(int error) { return std::generic_category().message(error); }

}  // namespace

LogFile::LogFile(Options options) : options_(std::move(options)) {
    if (options_.startWriter) start();
}

LogFile::~LogFile() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
    if (fd_ >= 0) ::close(fd_);
}

void LogFile::start() {
    std::lock_guard lock(mutex_);
    if (!writer_.joinable()) writer_ = std::thread([this] { run(); });
}

void LogFile::append(WallTime time, std::string_view text) {
    std::string line = stamped(time, text.substr(0, maxLineBytes));
    line += '\n';
    {
        std::lock_guard lock(mutex_);
        ++queuedSeq_;
        if (queue_.size() >= options_.queueCapacity) {
            ++droppedPending_;
            ++droppedTotal_;
            return;
        }
        queue_.push_back(std::move(line));
    }
    wake_.notify_one();
}

void LogFile::flush() {
    std::unique_lock lock(mutex_);
    if (!writer_.joinable()) return;
    const std::uint64_t target = queuedSeq_;
    idle_.wait(lock, [&] { return doneSeq_ >= target; });
}

std::uint64_t LogFile::droppedCount() const {
    std::lock_guard lock(mutex_);
    return droppedTotal_;
}

void LogFile::run() {
    for (;;) {
        std::deque<std::string> batch;
        std::uint64_t dropped = 0;
        std::uint64_t taken = 0;
        bool last = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || doneSeq_ != queuedSeq_; });
            batch.swap(queue_);
            dropped = std::exchange(droppedPending_, 0);
            taken = queuedSeq_;
            last = stopping_;
        }
        std::string text;
        for (const auto& line : batch) text += line;
        // Every dropped line came after the lines of this batch: the queue was full when it arrived.
        if (dropped > 0)
            text += stamped(Clock::wallNow(), fmt::format("{} Log-Zeilen verworfen: Warteschlange voll", dropped)) +
                    "\n";
        if (!text.empty()) write(text);
        {
            std::lock_guard lock(mutex_);
            doneSeq_ = taken;
        }
        idle_.notify_all();
        if (last) return;
    }
}

void LogFile::write(const std::string& text) {
    // Whole lines go into the file until the next would pass the cap; then the file is rotated.
    std::size_t begin = 0;
    while (begin < text.size()) {
        if (!open()) return;
        std::size_t end = begin;
        while (end < text.size()) {
            const std::size_t lineEnd = text.find('\n', end) + 1;
            if (size_ + (lineEnd - begin) > options_.maxBytes && (size_ > 0 || end > begin)) break;
            end = lineEnd;
        }
        if (end == begin) {
            rotate();
            continue;
        }
        if (!writeChunk(text.substr(begin, end - begin))) return;
        begin = end;
    }
}

bool LogFile::writeChunk(const std::string& chunk) {
    const char* data = chunk.data();
    std::size_t left = chunk.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            fail(errnoText(error));
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
        size_ += static_cast<std::uintmax_t>(written);
    }
    failing_ = false;
    return true;
}

bool LogFile::open() {
    if (fd_ >= 0) {
        // Another process on the same folder (a second start before it hands over) may have rotated.
        struct stat byName {};
        struct stat byHandle {};
        if (::stat(options_.file.c_str(), &byName) == 0 && ::fstat(fd_, &byHandle) == 0 &&
            byName.st_ino == byHandle.st_ino && byName.st_dev == byHandle.st_dev) {
            size_ = static_cast<std::uintmax_t>(byHandle.st_size);
            return true;
        }
        ::close(fd_);
        fd_ = -1;
    }
    // The folder is the user's alone, like the data folder it sits in: logs name devices and programs.
    const fs::path folder = options_.file.parent_path();
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
    if (!error && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) error = std::error_code(errno, std::generic_category());
    if (error) {
        fail(error.message());
        return false;
    }
    fd_ = ::open(options_.file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        fail(errnoText(errno));
        return false;
    }
    struct stat status {};
    size_ = ::fstat(fd_, &status) == 0 ? static_cast<std::uintmax_t>(status.st_size) : 0;
    return true;
}

void LogFile::rotate() {
    ::close(fd_);
    fd_ = -1;
    std::error_code ignored;
    if (options_.generations <= 0) {
        fs::remove(options_.file, ignored);
        return;
    }
    fs::remove(generation(options_.file, options_.generations), ignored);
    for (int n = options_.generations - 1; n >= 0; --n) {
        std::error_code error;
        fs::rename(generation(options_.file, n), generation(options_.file, n + 1), error);
        if (error && n == 0 && error != std::errc::no_such_file_or_directory) {
            // It cannot move aside: start it over rather than let it grow past the cap.
            fail("Rotation fehlgeschlagen: " + error.message());
            fs::resize_file(options_.file, 0, ignored);
        }
    }
}

void LogFile::fail(const std::string& why) {
    if (failing_) return;
    failing_ = true;
    if (options_.report)
        options_.report(fmt::format("Log-Datei {} kann nicht geschrieben werden ({}); das Log geht nur an stderr",
                                    options_.file.string(), why));
}

fs::path LogFile::generation(const fs::path& file, int n) {
    if (n == 0) return file;
    fs::path numbered = file;
    numbered += "." + std::to_string(n);
    return numbered;
}

std::vector<std::string> LogFile::lastLines(const fs::path& file, int generations, std::size_t count) {
    std::vector<std::string> lines;  // newest first while collecting
    for (int n = 0; n <= generations && lines.size() < count; ++n) {
        std::ifstream in(generation(file, n), std::ios::binary);
        if (!in) continue;
        std::vector<std::string> fileLines;
        for (std::string line; std::getline(in, line);) fileLines.push_back(std::move(line));
        for (auto it = fileLines.rbegin(); it != fileLines.rend() && lines.size() < count; ++it)
            lines.push_back(std::move(*it));
    }
    return {lines.rbegin(), lines.rend()};
}

std::string LogFile::stamped(WallTime time, std::string_view text) {
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    const auto seconds = static_cast<std::time_t>(milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec, milliseconds - static_cast<std::int64_t>(seconds) * 1000,
                       text);
}

}  // namespace fw
