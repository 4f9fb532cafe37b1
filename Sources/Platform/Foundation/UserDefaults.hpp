// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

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

/// The user's settings: a typed key-value store kept as JSON in the configuration folder and written
/// through on every change, so it survives a restart. Values are property-list values (Boolean,
/// integer, double, string, data, array, dictionary).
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

    /// Switches the store to another file and reads it; registrations and observers stay.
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

    /// Values that answer for keys that hold nothing (later registrations win per key).
    void registerDefaults(const PlistDictionary& defaults);

    /// Calls `onChange` on the main queue whenever the value stored under `key` changes.
    Subscription observe(std::string key, std::function<void()> onChange);

private:
    struct ObserverList;

    void loadLocked();
    void persistLocked();
    /// Tells SaveHealth when the outcome of saving differs from the last one told; nothing is a success.
    void report(std::optional<std::string> failure);
    void notify(std::string key);

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    PlistDictionary values_;
    PlistDictionary registered_;
    bool kept_ = false;  // the file could not be read and must not be replaced
    std::optional<std::string> reportedFailure_;
    std::shared_ptr<ObserverList> observers_;
};

}  // namespace fw
