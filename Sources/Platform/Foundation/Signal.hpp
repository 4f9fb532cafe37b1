// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Foundation/MainThreadCheck.hpp"
#include "Foundation/Subscription.hpp"

namespace fw {

/// A typed notification of an observable store: `connect` registers a handler and returns the
/// `Subscription` that keeps it registered. Handlers run in the order they connected. A handler may
/// connect or disconnect handlers (itself included) while the signal is being emitted: one connected
/// during an emission is first called by the next one, one disconnected is not called again. A
/// subscription may outlive its signal.
/// Thread: main queue; debug builds (FW_DEBUG_CHECKS) end the process when a signal is emitted elsewhere.
template <typename... Args>
class Signal {
public:
    using Handler = std::function<void(Args...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Subscription connect(Handler handler) {
        const auto id = state_->nextId++;
        state_->slots.push_back({id, std::make_shared<Handler>(std::move(handler))});
        return Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (auto state = weak.lock()) std::erase_if(state->slots, [id](const Slot& s) { return s.id == id; });
        });
    }

    void operator()(Args... args) const {
#ifdef FW_DEBUG_CHECKS
        requireMainThread("Signal emitted");
#endif
        // Walk a copy: handlers may change the list. A slot removed meanwhile is skipped.
        const auto slots = state_->slots;
        for (const auto& slot : slots) {
            if (!isConnected(slot.id)) continue;
            (*slot.handler)(args...);
        }
    }

    std::size_t connectionCount() const noexcept { return state_->slots.size(); }

private:
    struct Slot {
        std::uint64_t id;
        std::shared_ptr<Handler> handler;
    };
    struct State {
        std::vector<Slot> slots;
        std::uint64_t nextId = 0;
    };

    bool isConnected(std::uint64_t id) const {
        for (const auto& s : state_->slots)
            if (s.id == id) return true;
        return false;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace fw
