// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <string>

#include "Foundation/Signal.hpp"

namespace fw {

class FileError;

/// Which of the user's stored files could not be saved, from a failed save until one succeeds, so the
/// program can tell the user that what they see is not stored. Every writer of user data reports here.
/// Thread: main queue.
class SaveHealth {
public:
    static SaveHealth& shared();

    /// The last save of `fileName` failed; `message` says why, in the user's words.
    void failed(const std::string& fileName, const std::string& message);
    /// The last save of `fileName` succeeded (a no-op unless it had failed).
    void succeeded(const std::string& fileName);

    /// File name → why its last save failed; empty while everything is stored.
    const std::map<std::string, std::string>& failures() const noexcept { return failures_; }
    bool healthy() const noexcept { return failures_.empty(); }

    /// After every change of failures().
    Signal<> changed;

    /// Forgets every failure without notifying (tests).
    void reset() { failures_.clear(); }

private:
    std::map<std::string, std::string> failures_;
};

/// Why a save did not happen, in the words the user is shown; every writer says it the same way.
namespace SaveFailure {
/// The file could not be read at start and is kept unchanged until the next one.
std::string keptUnreadable();
/// The content holds text that is not UTF-8.
std::string notUTF8();
/// The write failed for `error`'s reason.
std::string writeFailed(const FileError& error);
}  // namespace SaveFailure

}  // namespace fw
