// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FerrowaveCore/Logging/FWLog.hpp"

namespace fw::test {

/// The log entries written since the capture was made (or last cleared), so a test sees its own lines
/// whatever the ring held before.
class LogCapture {
public:
    LogCapture() { clear(); }

    void clear() {
        const auto newest = FWLog::recent(1);
        since_ = newest.empty() ? 0 : newest.back().seq;
    }

    std::vector<FWLog::Entry> entries(std::optional<FWLog::Category> category = std::nullopt) const {
        std::vector<FWLog::Entry> result;
        const auto raw =
            category ? std::optional<std::string>(std::string(FWLog::toRaw(*category))) : std::nullopt;
        for (auto& entry : FWLog::recent(static_cast<int>(FWLog::ringCapacity), raw))
            if (entry.seq > since_) result.push_back(std::move(entry));
        return result;
    }

    /// The messages of one category, oldest first.
    std::vector<std::string> messages(FWLog::Category category) const {
        std::vector<std::string> result;
        for (auto& entry : entries(category)) result.push_back(std::move(entry.message));
        return result;
    }

    /// "<level> <message>" of one category, oldest first.
    std::vector<std::string> lines(FWLog::Category category) const {
        std::vector<std::string> result;
        for (auto& entry : entries(category)) result.push_back(entry.level + " " + entry.message);
        return result;
    }

private:
    std::uint64_t since_ = 0;
};

}  // namespace fw::test
