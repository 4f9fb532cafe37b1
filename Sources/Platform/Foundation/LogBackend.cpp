// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/LogBackend.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "Foundation/Clock.hpp"
#include "Foundation/LogFile.hpp"

namespace fw::LogBackend {
namespace {

// Sends each message to the log file, if one is open, and then to either the sink or standard
// error. All calls share one State, whose mutex write() holds throughout, so a sink is never
// replaced while it runs. A sink must therefore not call write() or setSink() itself, as the mutex
// is not recursive. The debug switch is atomic and read without the lock; write() does not check
// it, so callers ask isEnabled() first.
struct State {
    std::mutex mutex;
    Sink sink;
    std::unique_ptr<LogFile> file;
    // Only presence counts: an empty value or "0" enables debug messages too.
    std::atomic<bool> debugEnabled{std::getenv("FERROWAVE_LOG_DEBUG") != nullptr};
};

State& state() {
    static State instance;
    return instance;
}

}  // namespace

std::string_view typeName(Type type) {
    switch (type) {
        case Type::debug: return "debug";
        case Type::defaultType: return "default";
        case Type::error: return "error";
    }
    return "default";
}

bool isEnabled(Type type) {
    return type != Type::debug || state().debugEnabled.load(std::memory_order_relaxed);
}

void write(std::string_view subsystem, std::string_view category, Type type, std::string_view message) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::string line;
    // With a sink and no file nobody needs the joined line, so it is not built.
    if (s.file || !s.sink) {
        line.reserve(subsystem.size() + category.size() + message.size() + 16);
        line.append(subsystem).append("[").append(category).append("] ").append(typeName(type)).append(": ");
        line.append(message);
    }
    if (s.file) s.file->append(Clock::wallNow(), line);
    if (s.sink) {
        s.sink(subsystem, category, type, message);
        return;
    }
    line.append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void openFile(const std::filesystem::path& file, std::function<void(const std::string&)> report) {
    auto opened = std::make_unique<LogFile>(LogFile::Options{.file = file, .report = std::move(report)});
    // Declared before the lock, so the old file is destroyed after the mutex is released: its
    // destructor may wait for a writer whose report logs.
    std::unique_ptr<LogFile> previous;
    State& s = state();
    std::lock_guard lock(s.mutex);
    previous = std::exchange(s.file, std::move(opened));
}

void closeFile() {
    std::unique_ptr<LogFile> closed;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        closed = std::move(s.file);
    }
    // Its destructor writes what is queued, outside the lock: the writer may be reporting a failure,
    // which logs.
}

void setSink(Sink sink) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

void setDebugEnabled(bool enabled) { state().debugEnabled.store(enabled, std::memory_order_relaxed); }

}  // namespace fw::LogBackend
