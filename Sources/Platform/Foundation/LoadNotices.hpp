// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Foundation/Signal.hpp"

namespace fw {

/// What the user must learn about stored data the program could not take as it was stored: a patch file
/// set aside, a filter's state it could not read. Every reader that keeps such data aside reports here;
/// the window and the menu-bar panel show the notices until the user dismisses them or their cause ends.
/// Thread: main queue.
class LoadNotices {
public:
    struct Notice {
        /// Names the cause, so that a notice of the same cause replaces the earlier one.
        std::string key;
        std::string text;

        friend bool operator==(const Notice&, const Notice&) = default;
    };

    static LoadNotices& shared();

    /// Shows `text` under `key`, in place of an earlier notice of the key or after the others.
    void post(const std::string& key, const std::string& text);
    /// Takes the notice of `key` away: its cause has ended.
    void withdraw(const std::string& key);
    /// Takes every notice away: the user has read them. Causes that last bring theirs again at the next
    /// start.
    void dismiss();

    /// In the order they were first posted.
    const std::vector<Notice>& notices() const noexcept { return notices_; }

    /// After every change of notices().
    Signal<> changed;

    /// Forgets every notice without notifying (tests).
    void reset() { notices_.clear(); }

private:
    std::vector<Notice> notices_;
};

}  // namespace fw
