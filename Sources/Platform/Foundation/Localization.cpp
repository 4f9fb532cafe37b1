// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/Localization.hpp"

#include <mutex>
#include <shared_mutex>

namespace fw {
namespace {

// Holds one translation table for the whole process behind a reader-writer lock: lookups run side
// by side, while setTable() waits for them and replaces all entries at once.
struct Table {
    std::shared_mutex mutex;
    std::map<std::string, std::string, std::less<>> entries;
};

Table& table() {
    static Table instance;
    return instance;
}

}  // namespace

std::string localized(std::string_view germanText) {
    Table& t = table();
    std::shared_lock lock(t.mutex);
    auto it = t.entries.find(germanText);
    // Returned as a copy made under the lock, since setTable() may free the entry afterwards.
    return it == t.entries.end() ? std::string(germanText) : it->second;
}

void Localization::setTable(std::map<std::string, std::string, std::less<>> entries) {
    Table& t = table();
    std::unique_lock lock(t.mutex);
    t.entries = std::move(entries);
}

}  // namespace fw
