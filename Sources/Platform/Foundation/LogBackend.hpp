// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

/// What stands in for the system's unified log: one logger per (subsystem, category) and three message
/// types. Lines go to standard error as "<subsystem>[<category>] <type>: <message>". Debug messages are
/// disabled unless FERROWAVE_LOG_DEBUG is set, as a unified log keeps them off by default.
namespace fw::LogBackend {

enum class Type { debug, defaultType, error };

/// The word shown for a type: "debug", "default", "error".
std::string_view typeName(Type type);

/// Whether messages of `type` are written. Thread: any.
bool isEnabled(Type type);

/// Writes one message. Thread: any (not real time).
void write(std::string_view subsystem, std::string_view category, Type type, std::string_view message);

/// A receiver that replaces standard error, for tests that read what was written; an empty function
/// restores standard error. Thread: any.
using Sink = std::function<void(std::string_view subsystem, std::string_view category, Type type,
                                std::string_view message)>;
void setSink(Sink sink);

/// From now on every message also goes to `file`, rotated at its size cap with three older generations
/// kept; written by a thread of its own, so a caller never waits on the disk. Why the file cannot be
/// written goes to `report` (on that thread), once until it can again. Thread: any.
void openFile(const std::filesystem::path& file, std::function<void(const std::string&)> report = {});
/// Writes what is still queued and closes the file; messages then go to standard error only.
void closeFile();

/// Turns debug messages on or off for the rest of the process.
void setDebugEnabled(bool enabled);

}  // namespace fw::LogBackend
