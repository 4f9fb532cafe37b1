// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Meters/MeterDemand.hpp"

#include <utility>

namespace fw {

MeterDemand& MeterDemand::shared() {
    static MeterDemand demand;
    return demand;
}

MeterDemand::Token MeterDemand::watch() {
    if (watchers_++ == 0) {
        const auto calls = onWatched_;  // a call may stop or start calls
        for (const auto& [id, call] : calls) call();
    }
    return Token(this);
}

int MeterDemand::callWhenWatched(std::function<void()> call) {
    onWatched_.emplace_back(++nextCall_, std::move(call));
    return nextCall_;
}

void MeterDemand::stopCalling(int id) noexcept {
    std::erase_if(onWatched_, [id](const auto& entry) { return entry.first == id; });
}

MeterDemand::Token::Token(Token&& other) noexcept : demand_(std::exchange(other.demand_, nullptr)) {}

MeterDemand::Token& MeterDemand::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        reset();
        demand_ = std::exchange(other.demand_, nullptr);
    }
    return *this;
}

MeterDemand::Token::~Token() { reset(); }

void MeterDemand::Token::reset() noexcept {
    // A demand put back to its start meanwhile (tests) has no watcher left to give back.
    if (demand_ && demand_->watchers_ > 0) --demand_->watchers_;
    demand_ = nullptr;
}

}  // namespace fw
