// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/Time.hpp"

namespace fw {

/// Whether anyone looks at meters right now: a meter view on screen, or a control client that read the
/// state a moment ago. Running patches publish their meters fast only while someone does.
/// Thread: main queue.
class MeterDemand {
public:
    /// Held by a view while it shows meters; the views' demand ends with the last token. Move-only; an
    /// empty token holds nothing.
    class Token {
    public:
        Token() = default;
        Token(Token&& other) noexcept;
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token();

        /// Gives the demand back; the token is empty afterwards.
        void reset() noexcept;
        bool isHeld() const noexcept { return demand_ != nullptr; }

    private:
        friend class MeterDemand;
        explicit Token(MeterDemand* demand) : demand_(demand) {}
        MeterDemand* demand_ = nullptr;
    };

    static MeterDemand& shared();

    /// A view begins to show meters; it keeps the token while they are visible.
    [[nodiscard]] Token watch();
    /// Some view holds a token.
    bool isUIWatching() const noexcept { return watchers_ > 0; }
    /// Calls `call` each time the first view begins to show meters, until stopCalling(): a timer paced
    /// for nobody watching speeds up at once rather than at its next slow tick.
    int callWhenWatched(std::function<void()> call);
    void stopCalling(int id) noexcept;

    /// When a control client last read the state (monotonic time); none before the first read.
    const std::optional<MonoTime>& lastClientAccess() const noexcept { return lastClientAccess_; }
    void setLastClientAccess(std::optional<MonoTime> time) noexcept { lastClientAccess_ = time; }

private:
    int watchers_ = 0;
    std::vector<std::pair<int, std::function<void()>>> onWatched_;
    int nextCall_ = 0;
    std::optional<MonoTime> lastClientAccess_;
};

}  // namespace fw
