// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Hotkeys/HotkeyBackends.hpp"

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Hotkeys/X11Hotkeys.hpp"
#include "UI/Hotkeys/DeferredHotkeyBackend.hpp"
#include "UI/Hotkeys/PortalHotkeys.hpp"

namespace fw::HotkeyBackends {
namespace {

// Owns nothing: the program's registry keeps refusing when no way exists.
class Refusing final : public HotkeyBackend {
public:
    std::string name() const override { return none().name(); }
    bool installHandler(Events events) override { return none().installHandler(std::move(events)); }
    std::optional<Reference> registerHotkey(const Registration& r) override { return none().registerHotkey(r); }
    void unregisterHotkey(Reference reference) override { none().unregisterHotkey(reference); }
    bool isKeyDown(std::uint32_t keyCode) override { return none().isKeyDown(keyCode); }
};

// The choice once the portal has answered: `portal` is empty when it offers no global shortcuts.
std::unique_ptr<HotkeyBackend> chooseOnceAnswered(std::unique_ptr<PortalHotkeys> portal) {
    if (portal) {
        FWLog::info(FWLog::Category::app, "Globale Kurzbefehle über das Desktop-Portal");
        return portal;
    }
    if (auto x11 = X11Hotkeys::connect()) {
        FWLog::info(FWLog::Category::app, "Globale Kurzbefehle über X11");
        return x11;
    }
    FWLog::warn(FWLog::Category::app, "Globale Kurzbefehle nicht verfügbar — weder Desktop-Portal noch X11");
    return std::make_unique<Refusing>();
}

}  // namespace

std::unique_ptr<HotkeyBackend> choose() {
    auto deferred = std::make_unique<DeferredHotkeyBackend>();
    PortalHotkeys::connect([settle = deferred->settler()](std::unique_ptr<PortalHotkeys> portal) {
        settle(chooseOnceAnswered(std::move(portal)));
    });
    return deferred;
}

}  // namespace fw::HotkeyBackends
