// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

/// System-wide hot keys as the desktop offers them: a key combination registered under a number, and
/// the presses and releases of registered combinations reported by that number. Combinations are given
/// as stored: a virtual key code and the modifier bits (HotkeyKeyMap).
namespace fw {

class HotkeyBackend {
public:
    using Reference = std::uint64_t;

    /// Where the back end reports. Both are called on the main queue, after the back end's own work
    /// for the event is done.
    struct Events {
        /// A registered combination went down (`pressed`) or up.
        std::function<void(std::uint32_t number, bool pressed)> key;
        /// A registration the back end had accepted was refused afterwards (a back end that learns
        /// the desktop's answer later).
        std::function<void(std::uint32_t number)> refused;
    };

    virtual ~HotkeyBackend() = default;

    /// One combination to register.
    struct Registration {
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        /// What its presses are reported under.
        std::uint32_t number = 0;
        /// A name that stays the same across registrations ("micMute", "card-<id>"), for desktops that
        /// remember what the user made of a combination.
        std::string id;
        /// What it does, in the user's language, for desktops that list it.
        std::string description;
    };

    /// Who the back end is, for the log ("X11", …).
    virtual std::string name() const = 0;

    /// Starts reporting to `events`; false when that is not possible now (tried again at the next
    /// round of registrations). Thread: main queue.
    virtual bool installHandler(Events events) = 0;
    /// Registers the combination: a reference, or nothing when the desktop refused it or the key has
    /// no meaning here. Thread: main queue.
    virtual std::optional<Reference> registerHotkey(const Registration& registration) = 0;
    virtual void unregisterHotkey(Reference reference) = 0;
    /// Ends a round of registrations and unregistrations; a back end that hands the desktop its
    /// combinations all at once does so here. Thread: main queue.
    virtual void commit() {}

    /// Whether the key is down now. A back end that cannot tell answers true, so that nothing is
    /// released on its account. Thread: main queue.
    virtual bool isKeyDown(std::uint32_t keyCode) = 0;

    /// The key code of the key a keyboard event came from (the event's native scan code), as this
    /// desktop knows it; nothing when it cannot tell. Thread: main queue.
    virtual std::optional<std::uint32_t> keyCodeOfScanCode(std::uint32_t scanCode) {
        (void)scanCode;
        return std::nullopt;
    }

    /// Where global hot keys cannot be had: every registration is refused.
    static HotkeyBackend& none();
};

}  // namespace fw
