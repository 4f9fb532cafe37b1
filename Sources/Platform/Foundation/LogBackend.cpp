// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/LogBackend.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace fw::LogBackend {
namespace {

struct State {
    std::mutex mutex;
    Sink sink;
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
    if (s.sink) {
        s.sink(subsystem, category, type, message);
        return;
    }
    std::string line;
    line.reserve(subsystem.size() + category.size() + message.size() + 16);
    line.append(subsystem).append("[").append(category).append("] ").append(typeName(type)).append(": ");
    line.append(message).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void setSink(Sink sink) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

void setDebugEnabled(bool enabled) { state().debugEnabled.store(enabled, std::memory_order_relaxed); }

}  // namespace fw::LogBackend
