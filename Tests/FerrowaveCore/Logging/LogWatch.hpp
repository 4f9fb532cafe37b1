// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FerrowaveCore/Logging/FWLog.hpp"

namespace fw::test {

/// The log lines written since the watch was made, told apart by their sequence numbers: tests look at
/// what they caused, never at how full the process's 500-entry ring is.
class LogWatch {
public:
    LogWatch() {
        const auto newest = FWLog::recent(1);
        mark_ = newest.empty() ? 0 : newest.back().seq;
    }

    /// The messages since the watch was made, of one category when given, oldest first.
    std::vector<std::string> messages(const std::optional<std::string>& category = std::nullopt) const {
        std::vector<std::string> result;
        for (const auto& entry : FWLog::recent(static_cast<int>(FWLog::ringCapacity), category))
            if (entry.seq > mark_) result.push_back(entry.message);
        return result;
    }

private:
    std::uint64_t mark_ = 0;
};

}  // namespace fw::test
