// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <set>
#include <vector>

#include "Foundation/DispatchQueue.hpp"
#include "Hotkeys/HotkeyBackend.hpp"

namespace fw::test {

/// Global hot keys of a pretend desktop: it remembers what is registered, refuses the combinations a
/// test says another program holds, and presses and releases keys on request (reported on the main
/// queue, as a desktop would).
class FakeHotkeys final : public HotkeyBackend {
public:
    struct Combination {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        auto operator<=>(const Combination&) const = default;
    };

    /// Held by another program: refused.
    std::set<Combination> takenElsewhere;
    /// Keys down now, by key code (the watchdog's view).
    std::set<std::uint32_t> keysDown;
    bool handlerInstallable = true;
    int commits = 0;

    std::string name() const override { return "fake"; }
    bool installHandler(Events events) override {
        if (!handlerInstallable) return false;
        events_ = std::move(events);
        ++handlerInstalls;
        return true;
    }
    std::optional<Reference> registerHotkey(const Registration& r) override {
        if (takenElsewhere.contains({r.keyCode, r.modifiers})) return std::nullopt;
        registered[next_] = r;
        return next_++;
    }
    void unregisterHotkey(Reference reference) override { registered.erase(reference); }
    void commit() override { ++commits; }
    bool isKeyDown(std::uint32_t keyCode) override { return keysDown.contains(keyCode); }

    /// The numbers registered now, in registration order.
    std::vector<std::uint32_t> numbers() const {
        std::vector<std::uint32_t> result;
        for (const auto& [reference, registration] : registered) result.push_back(registration.number);
        return result;
    }
    /// The registered combination's key goes down (or up), reported on the main queue; nothing is
    /// reported for a number that is not registered.
    void press(std::uint32_t number, bool pressed = true) {
        if (keyCodeOf(number) == 0xFFFF) return;
        if (pressed)
            keysDown.insert(keyCodeOf(number));
        else
            keysDown.erase(keyCodeOf(number));
        DispatchQueue::main().async([this, number, pressed] {
            if (events_.key) events_.key(number, pressed);
        });
    }
    /// Reports a refusal after the fact.
    void refuseLater(std::uint32_t number) {
        DispatchQueue::main().async([this, number] {
            if (events_.refused) events_.refused(number);
        });
    }

    std::map<Reference, Registration> registered;
    int handlerInstalls = 0;

private:
    std::uint32_t keyCodeOf(std::uint32_t number) const {
        for (const auto& [reference, registration] : registered)
            if (registration.number == number) return registration.keyCode;
        return 0xFFFF;
    }

    Events events_;
    Reference next_ = 1;
};

}  // namespace fw::test
