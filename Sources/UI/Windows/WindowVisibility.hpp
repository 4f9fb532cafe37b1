// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QObject>
#include <map>
#include <string>
#include <vector>

#include "UI/Windows/WindowOcclusion.hpp"

class QWidget;

namespace fw {

/// Whether at least one regular window of the program is on screen: visible, not minimised, on screen
/// (mapped, and not wholly covered by other windows where the window system tells: WindowOcclusion)
/// and regular — titled, and not a panel, popover, status-bar or menu-bar window by its class name.
/// Recomputed one main-queue turn after any window is shown, hidden, closed, minimised, restored,
/// exposed, activated, covered or uncovered, and after the application's state changes; observers
/// hear only real changes.
/// Thread: GUI thread (main queue).
class WindowVisibility final : public QObject {
    Q_OBJECT

public:
    /// Made on first use, which needs the application object.
    static WindowVisibility& shared();

    bool hasVisibleWindow() const noexcept { return hasVisibleWindow_; }

    /// Titled, and a class name without "StatusBar", "MenuBarExtra", "Popover" or "Panel".
    static bool isRegularWindow(const QWidget& window);
    /// All four conditions of the counting rule.
    bool countsAsVisible(const QWidget& window) const;

    /// One entry per top-level window for the debug report: "klasse", "titel", "sichtbar",
    /// "minimiert", "titled", "auf_schirm" ("ja"/"nein") and "zaehlt_als_fenster" ("JA"/"nein").
    std::vector<std::map<std::string, std::string>> diagnostics() const;

    /// Recomputes at once: for windows that went without an event to tell (tests between cases).
    void refresh() { recompute(); }

Q_SIGNALS:
    void hasVisibleWindowChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowVisibility();
    void scheduleRecompute();
    void recompute();
    /// Mapped, and not reported wholly covered.
    bool isOnScreen(const QWidget& window) const;

    WindowOcclusion occlusion_;
    bool hasVisibleWindow_ = false;
    bool recomputePending_ = false;
};

}  // namespace fw
