// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Meters/MeterWatch.hpp"

#include <algorithm>

#include "App/Meters/MeterDemand.hpp"
#include "UI/Windows/MenuBarPresence.hpp"
#include "UI/Windows/WindowVisibility.hpp"

namespace fw {

MeterWatch& MeterWatch::shared() {
    // Made on first use and never deleted, so its destructor does not run while the program's
    // other statics are being torn down.
    static auto* watch = new MeterWatch(WindowVisibility::shared(), MenuBarPresence::shared(), MeterDemand::shared());
    return *watch;
}

MeterWatch::MeterWatch(WindowVisibility& windows, MenuBarPresence& menuBar, MeterDemand& demand)
    : windows_(windows), menuBar_(menuBar), demand_(demand) {
    windowsChanged_ = QObject::connect(&windows_, &WindowVisibility::hasVisibleWindowChanged, [this] { publish(); });
    menuBarChanged_ = menuBar_.isOpenChanged.connect([this](bool) { publish(); });
    // The connections report only later changes; this takes the token at once if the menu-bar
    // panel is already open.
    publish();
}

// The lambda holds `this` and was connected without a context object, so Qt would not drop it when
// the watch goes.
MeterWatch::~MeterWatch() { QObject::disconnect(windowsChanged_); }

void MeterWatch::registerMeterView() {
    ++viewCount_;
    publish();
}

void MeterWatch::unregisterMeterView() {
    // A surplus call at 0 leaves 0, so the next registration still counts as 1.
    viewCount_ = std::max<std::int64_t>(0, viewCount_ - 1);
    publish();
}

bool MeterWatch::isUIWatching() const {
    if (viewCount_ >= 1 && windows_.hasVisibleWindow()) return true;
    return menuBar_.isOpen();
}

void MeterWatch::publish() {
    // One token for all meter views: held while they are seen, given back when none is.
    if (!isUIWatching())
        token_.reset();
    else if (!token_.isHeld())
        token_ = demand_.watch();
}

}  // namespace fw
