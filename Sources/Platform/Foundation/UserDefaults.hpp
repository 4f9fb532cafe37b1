// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/PlistValue.hpp"
#include "Foundation/Subscription.hpp"

namespace fw {

class DispatchQueue;

/// The user's settings: a typed key-value store kept as JSON in the configuration folder. Values are
/// property-list values (Boolean, integer, double, string, data, array, dictionary).
///
/// A change is read back at once; the file is written on a serial queue of its own, once for all the
/// changes of the following half second, so that a slider dragged through its range writes a few
/// times, not once a step, and the caller never waits for the disk. flush() (at quit) and the
/// destructor write what is still pending.
///
/// Reads are typed: a key holding a value of another type reads as absent, so the caller's default
/// applies. Registered defaults answer for keys that hold nothing; they are never written to the file.
/// A file that cannot be read as JSON (or is too large, holds a NUL byte, nests too deep, or is not an
/// object) is set aside as "<name>.corrupt-<unix time>" and the store starts empty, so nothing the user
/// had is deleted. A file that exists but cannot be read at all (no permission, a folder in its place),
/// or could not be set aside, is left alone: the store starts empty and writes nothing this run. Every
/// save's outcome goes to SaveHealth (on the main queue), a refused one as a failure.
///
/// Thread: any. Observers are called on the main queue.
class UserDefaults {
public:
    /// The program's store: "defaults.json" in Paths::configuration(). Thread: any.
    static UserDefaults& standard();

    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    /// Switches the store to another file and reads it; registrations and observers stay. Changes not
    /// yet written to the old file are dropped (flush() first to keep them).
    void reopen(std::filesystem::path file);
    std::filesystem::path file() const;

    std::optional<PlistValue> object(std::string_view key) const;
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::int64_t> integerValue(std::string_view key) const;
    /// Doubles, and integers read as doubles.
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    std::optional<PlistData> dataValue(std::string_view key) const;
    std::optional<PlistArray> arrayValue(std::string_view key) const;
    /// An array of strings; an array holding anything else reads as absent.
    std::optional<std::vector<std::string>> stringArrayValue(std::string_view key) const;
    std::optional<PlistDictionary> dictionaryValue(std::string_view key) const;

    void set(std::string_view key, PlistValue value);
    void remove(std::string_view key);
    /// Removes every stored value and the file itself (registered defaults stay); observers of the
    /// removed keys are told.
    void removeAll();

    /// From now on the file is never written: values change in memory only. For the uninstall, which
    /// removes the file and ends the program. Thread: any.
    void stopWriting();

    /// Writes the changes not yet written, waiting for a write under way. Thread: any.
    void flush();

    /// How long after a change the file is written; later changes within it are written with it.
    static constexpr auto writeDelay = std::chrono::milliseconds(500);

    /// Values that answer for keys that hold nothing (later registrations win per key).
    void registerDefaults(const PlistDictionary& defaults);

    /// Calls `onChange` on the main queue whenever the value stored under `key` changes.
    Subscription observe(std::string key, std::function<void()> onChange);

private:
    struct ObserverList;

    void loadLocked();
    /// Marks the values changed and has the queue write them unless a write is on its way already.
    void scheduleWriteLocked();
    /// Writes the values if they changed since the last write. `tell`: report the outcome to SaveHealth.
    void write(bool tell);
    /// Tells SaveHealth when the outcome of saving differs from the last one told; nothing is a success.
    void report(const std::string& name, std::optional<std::string> failure);
    void notify(std::string key);

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    PlistDictionary values_;
    PlistDictionary registered_;
    bool kept_ = false;  // the file could not be read and must not be replaced
    bool dirty_ = false;  // values_ holds changes the file does not
    bool writeScheduled_ = false;
    bool writingStopped_ = false;
    /// Held across one write, from taking the values to the rename: writes land in the order taken.
    std::mutex writeMutex_;
    std::optional<std::string> reportedFailure_;  // guarded by writeMutex_
    std::shared_ptr<ObserverList> observers_;
    std::unique_ptr<DispatchQueue> queue_;
};

}  // namespace fw
