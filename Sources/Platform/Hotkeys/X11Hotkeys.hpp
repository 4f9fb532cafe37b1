// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>

#include "Hotkeys/HotkeyBackend.hpp"

namespace fw {

/// Global hot keys of an X server, over a connection of their own: a combination is a passive grab of
/// every key that types its keysym, with each combination of Caps Lock and Num Lock added, so that the
/// locks do not hide it; a grab another client holds refuses that combination alone. Auto-repeat is
/// detectable, so a held key reports one press and, whatever the modifiers do meanwhile, one release
/// of the same key. Events are read on a thread of their own and reported on the main queue.
class X11Hotkeys final : public HotkeyBackend {
public:
    /// Connects to the display named by `display` (null: $DISPLAY); nothing when no X server answers.
    /// Thread: main queue.
    static std::unique_ptr<X11Hotkeys> connect(const char* display = nullptr);
    ~X11Hotkeys() override;

    std::string name() const override { return "X11"; }
    bool installHandler(Events events) override;
    std::optional<Reference> registerHotkey(const Registration& registration) override;
    void unregisterHotkey(Reference reference) override;
    bool isKeyDown(std::uint32_t keyCode) override;
    std::optional<std::uint32_t> keyCodeOfScanCode(std::uint32_t scanCode) override;

private:
    struct Connection;
    explicit X11Hotkeys(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> connection_;
};

}  // namespace fw
