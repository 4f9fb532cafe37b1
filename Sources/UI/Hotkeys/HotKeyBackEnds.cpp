// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Hotkeys/HotKeyBackEnds.hpp"

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "HotKeys/X11HotKeys.hpp"
#include "UI/Hotkeys/PortalHotKeys.hpp"

namespace fw::HotKeyBackEnds {
namespace {

// Owns nothing: the program's registry keeps refusing when no way exists.
class Refusing final : public HotKeyBackEnd {
public:
    // Each override asks none() anew and stores nothing, so objects of this class hold no state of
    // their own.
    std::string name() const override { return none().name(); }
    bool installHandler(Events events) override { return none().installHandler(std::move(events)); }
    std::optional<Reference> registerHotKey(const Registration& r) override { return none().registerHotKey(r); }
    void unregisterHotKey(Reference reference) override { none().unregisterHotKey(reference); }
    bool isKeyDown(std::uint32_t keyCode) override { return none().isKeyDown(keyCode); }
};

}  // namespace

// Tries the ways in order of preference: a null from connect() leads on to the next, and the first
// that connects is returned. The result is never null, since the last resort is a Refusing object,
// so callers can use it without a check. The connections are attempted right here, before the
// function returns.
std::unique_ptr<HotKeyBackEnd> choose() {
    if (auto portal = PortalHotKeys::connect()) {
        FWLog::info(FWLog::Category::app, "Globale Kurzbefehle über das Desktop-Portal");
        return portal;
    }
    if (auto x11 = X11HotKeys::connect()) {
        FWLog::info(FWLog::Category::app, "Globale Kurzbefehle über X11");
        return x11;
    }
    FWLog::warn(FWLog::Category::app, "Globale Kurzbefehle nicht verfügbar — weder Desktop-Portal noch X11");
    return std::make_unique<Refusing>();
}

}  // namespace fw::HotKeyBackEnds
