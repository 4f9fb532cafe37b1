// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Logging/FWLog.hpp"

#include <algorithm>
#include <deque>
#include <mutex>

#include "Foundation/Clock.hpp"
#include "Foundation/LogBackend.hpp"
#include "Foundation/UnfairLock.hpp"

namespace fw::FWLog {
namespace {

// Passes each log call to the system log and to a bounded in-memory ring. The four level functions
// pick a backend type, a prefix and a level name, and write does the rest. The ring is one shared
// instance, and its lock guards both the entries and the sequence counter. recent copies entries
// out under that lock, so callers never hold references into the ring.
struct Ring {
    UnfairLock lock;
    std::deque<Entry> entries;
    std::uint64_t nextSeq = 1;
};

Ring& ring() {
    // Built on the first call, which the language makes thread-safe, so logging also works during
    // static initialisation.
    static Ring instance;
    return instance;
}

void write(Category category, LogBackend::Type type, std::string_view prefix, std::string_view level,
           std::string_view message) {
    const std::string_view categoryName = toRaw(category);
    // Only the system log depends on this check; the ring records the entry even when the type is
    // disabled.
    if (LogBackend::isEnabled(type)) {
        if (prefix.empty()) {
            LogBackend::write(subsystem, categoryName, type, message);
        } else {
            std::string text;
            text.reserve(prefix.size() + message.size());
            text.append(prefix).append(message);
            LogBackend::write(subsystem, categoryName, type, text);
        }
    }
    Entry entry{0, Clock::wallNow(), std::string(categoryName), std::string(level), std::string(message)};
    Ring& r = ring();
    // Declared outside the locked block so that it is destroyed after the lock is released.
    std::deque<Entry> evicted;
    {
        std::lock_guard lock(r.lock);
        // Numbering and appending happen under one lock, so ring order is sequence order. The time
        // was taken before the lock, so entries from different threads may have times slightly out
        // of order.
        entry.seq = r.nextSeq++;
        r.entries.push_back(std::move(entry));
        while (r.entries.size() > ringCapacity) {
            // Move the evicted entry out so its strings are freed after the lock is released.
            evicted.push_back(std::move(r.entries.front()));
            r.entries.pop_front();
        }
    }
}

}  // namespace

std::string_view toRaw(Category category) {
    switch (category) {
        case Category::engine: return "engine";
        case Category::bridge: return "bridge";
        case Category::graph: return "graph";
        case Category::driverSync: return "driverSync";
        case Category::taps: return "taps";
        case Category::hw: return "hw";
        case Category::server: return "server";
        case Category::watchdog: return "watchdog";
        case Category::app: return "app";
        case Category::airplay: return "airplay";
    }
    // Reached only for a value outside the enumeration.
    return "app";
}

std::optional<Category> fromRaw(std::string_view raw) {
    for (Category category : allCategories)
        if (toRaw(category) == raw) return category;
    return std::nullopt;
}

void debug(Category category, std::string_view message) {
    write(category, LogBackend::Type::debug, "", "debug", message);
}

void info(Category category, std::string_view message) {
    write(category, LogBackend::Type::defaultType, "", "info", message);
}

// Uses the same backend type as error(); the prefix and the ring's level name tell the two apart.
void warn(Category category, std::string_view message) {
    write(category, LogBackend::Type::error, "\u26A0\uFE0F ", "warn", message);
}

void error(Category category, std::string_view message) {
    write(category, LogBackend::Type::error, "\u274C ", "error", message);
}

std::vector<Entry> recent(int limit, const std::optional<std::string>& category) {
    // The limit is raised to at least 1 before the cast, since a negative value would turn into a
    // huge unsigned one.
    const std::size_t wanted = static_cast<std::size_t>(std::max(limit, 1));
    Ring& r = ring();
    std::lock_guard lock(r.lock);
    // These pointers are valid only while the lock is held, so the entries are copied before it is
    // released.
    std::vector<const Entry*> matching;
    matching.reserve(r.entries.size());
    for (const Entry& entry : r.entries)
        if (!category || entry.category == *category) matching.push_back(&entry);
    // With 7 matches and 3 wanted this is 4, so entries 4 to 6 are returned; with fewer matches
    // than wanted it is 0.
    const std::size_t first = matching.size() > wanted ? matching.size() - wanted : 0;
    std::vector<Entry> result;
    result.reserve(matching.size() - first);
    for (std::size_t i = first; i < matching.size(); ++i) result.push_back(*matching[i]);
    return result;
}

void forgetRecent() {
    Ring& r = ring();
    // Declared before the guard and so destroyed after it: the old strings are freed once the lock
    // is released.
    std::deque<Entry> forgotten;
    std::lock_guard lock(r.lock);
    forgotten.swap(r.entries);
}

}  // namespace fw::FWLog
