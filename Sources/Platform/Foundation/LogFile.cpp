// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/LogFile.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <sstream>
#include <mutex>
#include <system_error>
#include <utility>

#include "Foundation/Clock.hpp"
#include "Foundation/FileIO.hpp"

namespace fw {
namespace fs = std::filesystem;

namespace {

// A line longer than this is cut: one runaway message must not push the whole log out of its files.
constexpr std::size_t maxLineBytes = 16 * 1024;
// A file of the log is read back to this size at most: far beyond the cap of any log file written.
constexpr std::size_t maxReadBytes = std::size_t{16} << 20;

std::string errnoText(int error) { return std::generic_category().message(error); }

}  // namespace

struct LogFile::Core {
    explicit Core(Options options) : options(std::move(options)) {}

    void run();
    void write(const std::string& text);
    bool writeChunk(const std::string& chunk);
    bool open();
    bool rotate();
    void fail(const std::string& why);

    const Options options;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::string> queue;
    std::uint64_t droppedPending = 0;
    std::uint64_t droppedTotal = 0;
    std::uint64_t queuedSeq = 0;
    std::uint64_t doneSeq = 0;
    bool started = false;
    bool stopping = false;
    bool finished = false;
    /// The LogFile is gone: nothing is reported any more.
    bool abandoned = false;

    // Writer thread only.
    int fd = -1;
    std::uintmax_t size = 0;
    bool failing = false;
};

LogFile::LogFile(Options options) : core_(std::make_shared<Core>(std::move(options))) {
    if (core_->options.startWriter) start();
}

LogFile::~LogFile() {
    bool finished = true;
    {
        std::unique_lock lock(core_->mutex);
        core_->stopping = true;
        core_->wake.notify_all();
        if (core_->started) {
            // A disk that hangs must not hang the quit with it.
            finished = core_->idle.wait_for(lock, core_->options.closeWait, [this] { return core_->finished; });
            if (!finished) core_->abandoned = true;
        }
    }
    if (!writer_.joinable()) return;
    if (finished)
        writer_.join();
    else
        writer_.detach();
}

void LogFile::start() {
    std::lock_guard lock(core_->mutex);
    if (core_->started) return;
    core_->started = true;
    writer_ = std::thread([core = core_] {
        core->run();
        if (core->fd >= 0) ::close(core->fd);
        std::lock_guard lock(core->mutex);
        core->finished = true;
        core->idle.notify_all();
    });
}

void LogFile::append(WallTime time, std::string_view text) {
    std::string line = stamped(time, text.substr(0, maxLineBytes));
    line += '\n';
    Core& c = *core_;
    {
        std::lock_guard lock(c.mutex);
        ++c.queuedSeq;
        if (c.queue.size() >= c.options.queueCapacity) {
            ++c.droppedPending;
            ++c.droppedTotal;
            return;
        }
        c.queue.push_back(std::move(line));
    }
    c.wake.notify_one();
}

void LogFile::flush() {
    Core& c = *core_;
    std::unique_lock lock(c.mutex);
    if (!c.started) return;
    const std::uint64_t target = c.queuedSeq;
    c.idle.wait(lock, [&] { return c.doneSeq >= target || c.finished; });
}

std::uint64_t LogFile::droppedCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->droppedTotal;
}

void LogFile::Core::run() {
    for (;;) {
        std::deque<std::string> batch;
        std::uint64_t dropped = 0;
        std::uint64_t taken = 0;
        bool last = false;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stopping || doneSeq != queuedSeq; });
            batch.swap(queue);
            dropped = std::exchange(droppedPending, 0);
            taken = queuedSeq;
            last = stopping;
        }
        std::string text;
        for (const auto& line : batch) text += line;
        // Every dropped line came after the lines of this batch: the queue was full when it arrived.
        if (dropped > 0)
            text += stamped(Clock::wallNow(), fmt::format("{} Log-Zeilen verworfen: Warteschlange voll", dropped)) +
                    "\n";
        if (!text.empty()) write(text);
        {
            std::lock_guard lock(mutex);
            doneSeq = taken;
        }
        idle.notify_all();
        if (last) return;
    }
}

void LogFile::Core::write(const std::string& text) {
    // Whole lines go into the file until the next would pass the cap; then the file is rotated.
    std::size_t begin = 0;
    while (begin < text.size()) {
        if (!open()) return;
        std::size_t end = begin;
        while (end < text.size()) {
            const std::size_t lineEnd = text.find('\n', end) + 1;
            if (size + (lineEnd - begin) > options.maxBytes && (size > 0 || end > begin)) break;
            end = lineEnd;
        }
        if (end == begin) {
            if (!rotate()) return;
            continue;
        }
        if (!writeChunk(text.substr(begin, end - begin))) return;
        begin = end;
    }
}

bool LogFile::Core::writeChunk(const std::string& chunk) {
    const char* data = chunk.data();
    std::size_t left = chunk.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            fd = -1;
            fail(errnoText(error));
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
        size += static_cast<std::uintmax_t>(written);
    }
    failing = false;
    return true;
}

bool LogFile::Core::open() {
    if (fd >= 0) {
        // Another process on the same folder (a second start before it hands over) may have rotated.
        struct stat byName {};
        struct stat byHandle {};
        if (::stat(options.file.c_str(), &byName) == 0 && ::fstat(fd, &byHandle) == 0 &&
            byName.st_ino == byHandle.st_ino && byName.st_dev == byHandle.st_dev) {
            size = static_cast<std::uintmax_t>(byHandle.st_size);
            return true;
        }
        ::close(fd);
        fd = -1;
    }
    // The folder is the user's alone, like the data folder it sits in: logs name devices and programs.
    const fs::path folder = options.file.parent_path();
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
    if (!error && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) error = std::error_code(errno, std::generic_category());
    if (error) {
        fail(error.message());
        return false;
    }
    // The log's own folder, not one a link leads to.
    if (struct stat found {}; ::lstat(folder.c_str(), &found) == 0 && !S_ISDIR(found.st_mode)) {
        fail(S_ISLNK(found.st_mode) ? "der Ordner ist eine Verknüpfung" : "kein Ordner");
        return false;
    }
    // Only a regular file: anything else is not opened at all (a device may act on an open), and a pipe
    // made in between is opened without waiting for a reader, then let go. A link, symbolic or hard, would
    // carry the lines into a file outside the folder: it goes, and what it leads to stays untouched.
    if (struct stat found {}; ::lstat(options.file.c_str(), &found) == 0) {
        if (S_ISLNK(found.st_mode) || (S_ISREG(found.st_mode) && found.st_nlink > 1)) {
            if (::unlink(options.file.c_str()) != 0) {
                fail("Verknüpfung nicht entfernbar: " + errnoText(errno));
                return false;
            }
            if (options.report)
                options.report(fmt::format("Log-Datei {} war eine Verknüpfung und wird durch eine eigene Datei "
                                           "ersetzt; ihr Ziel bleibt unverändert",
                                           options.file.string()));
        } else if (!S_ISREG(found.st_mode)) {
            fail("keine reguläre Datei");
            return false;
        }
    }
    fd = ::open(options.file.c_str(),
                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd < 0) {
        fail(errno == ELOOP ? "eine Verknüpfung" : errnoText(errno));
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink > 1) {
        ::close(fd);
        fd = -1;
        fail("keine reguläre Datei");
        return false;
    }
    size = static_cast<std::uintmax_t>(status.st_size);
    return true;
}

bool LogFile::Core::rotate() {
    ::close(fd);
    fd = -1;
    std::error_code ignored;
    if (options.generations <= 0) {
        fs::remove(options.file, ignored);
        return true;
    }
    fs::remove(generation(options.file, options.generations), ignored);
    for (int n = options.generations - 1; n >= 0; --n) {
        std::error_code error;
        fs::rename(generation(options.file, n), generation(options.file, n + 1), error);
        if (error && n == 0 && error != std::errc::no_such_file_or_directory) {
            // It cannot move aside: it keeps what it holds and takes no more until it can.
            fail("Rotation fehlgeschlagen: " + error.message());
            return false;
        }
    }
    return true;
}

void LogFile::Core::fail(const std::string& why) {
    if (failing) return;
    failing = true;
    {
        std::lock_guard lock(mutex);
        if (abandoned) return;
    }
    if (options.report)
        options.report(fmt::format("Log-Datei {} kann nicht geschrieben werden ({}); das Log geht nur an stderr",
                                   options.file.string(), why));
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
        // Only the log's own files, read to a bound: a link here leads out of the folder.
        const fs::path path = generation(file, n);
        if (struct stat found {}; ::lstat(path.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) continue;
        const auto text = FileIO::readText(path, maxReadBytes);
        if (!text) continue;
        std::vector<std::string> fileLines;
        std::istringstream in(*text);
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
