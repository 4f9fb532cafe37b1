// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Hotkeys/HotkeyBackend.hpp"

namespace fw {

/// A back end whose way to the desktop is known only later (the portal's answer comes over the bus):
/// until then it takes registrations and keeps them; once settled it hands them, its handler and the
/// last commit to the chosen back end and forwards everything from then on. What the chosen one
/// refuses then is reported through the handler's `refused`. Thread: main queue.
class DeferredHotkeyBackend final : public HotkeyBackend {
public:
    using Settle = std::function<void(std::unique_ptr<HotkeyBackend>)>;

    DeferredHotkeyBackend();
    ~DeferredHotkeyBackend() override;

    /// Hands over to `chosen`; does nothing once this object has gone, so it may be kept by a
    /// pending answer.
    Settle settler();
    /// The chosen back end once settled.
    HotkeyBackend* chosen() const noexcept { return chosen_.get(); }

    std::string name() const override;
    bool installHandler(Events events) override;
    std::optional<Reference> registerHotkey(const Registration& registration) override;
    void unregisterHotkey(Reference reference) override;
    void commit() override;
    bool isKeyDown(std::uint32_t keyCode) override;
    std::optional<std::uint32_t> keyCodeOfScanCode(std::uint32_t scanCode) override;

private:
    void settle(std::unique_ptr<HotkeyBackend> chosen);
    void installIfNeeded();

    struct Held {
        Registration registration;
        /// The chosen back end's reference, once it took the combination.
        std::optional<Reference> inner;
    };

    std::shared_ptr<DeferredHotkeyBackend*> self_;
    std::unique_ptr<HotkeyBackend> chosen_;
    std::optional<Events> events_;
    bool installed_ = false;
    bool committed_ = false;
    std::map<Reference, Held> held_;
    Reference nextReference_ = 1;
};

}  // namespace fw
