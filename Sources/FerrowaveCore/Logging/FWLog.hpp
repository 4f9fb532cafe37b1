// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Time.hpp"

/// The program's one logging facility. Every call goes to the system log (subsystem
/// "design.kelvane.Ferrowave", one logger per category) and to an in-memory ring of the newest 500
/// entries that the diagnostics report and the debug server read. Logging never fails or throws.
/// Thread: any, except real-time threads (it allocates).
namespace fw::FWLog {

inline constexpr std::string_view subsystem = "design.kelvane.Ferrowave";
inline constexpr std::string_view driverSubsystem = "design.kelvane.ferrowave.driver";
inline constexpr std::size_t ringCapacity = 500;

enum class Category { engine, bridge, graph, driverSync, taps, hw, server, watchdog, app, airplay };

inline constexpr std::array<Category, 10> allCategories = {
    Category::engine, Category::bridge, Category::graph,    Category::driverSync, Category::taps,
    Category::hw,     Category::server, Category::watchdog, Category::app,        Category::airplay};

std::string_view toRaw(Category category);
/// Exact, case-sensitive match of a raw value.
std::optional<Category> fromRaw(std::string_view raw);

struct Entry {
    std::uint64_t seq;
    WallTime time;
    std::string category;
    std::string level;
    std::string message;

    friend bool operator==(const Entry&, const Entry&) = default;
};

void debug(Category category, std::string_view message);
void info(Category category, std::string_view message);
/// Shown in the system log as "⚠️ <message>"; the ring keeps the message without the prefix.
void warn(Category category, std::string_view message);
/// Shown in the system log as "❌ <message>"; the ring keeps the message without the prefix.
void error(Category category, std::string_view message);

/// The newest max(limit, 1) entries, of one category's raw value when given, oldest first.
std::vector<Entry> recent(int limit, const std::optional<std::string>& category = std::nullopt);

/// Test hook: empties the ring as a new process finds it; sequence numbers go on.
void forgetRecent();

}  // namespace fw::FWLog
