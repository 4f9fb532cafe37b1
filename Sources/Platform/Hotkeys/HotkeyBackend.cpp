// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Hotkeys/HotkeyBackend.hpp"

namespace fw {
namespace {

// Accepts a handler it never calls and refuses each registration, so callers need no special case
// without hot keys.
class NoHotkeys final : public HotkeyBackend {
public:
    std::string name() const override { return "keine"; }
    bool installHandler(Events) override { return true; }
    std::optional<Reference> registerHotkey(const Registration&) override { return std::nullopt; }
    void unregisterHotkey(Reference) override {}
    bool isKeyDown(std::uint32_t) override { return true; }
};

}  // namespace

HotkeyBackend& HotkeyBackend::none() {
    // One stateless instance, built on first use and returned by reference.
    static NoHotkeys backEnd;
    return backEnd;
}

}  // namespace fw
