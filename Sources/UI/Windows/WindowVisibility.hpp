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
/// Beside it, whether one is open: the same but for the cover, which pauses what is drawn and measured
/// for the eye, while what the user set in a window must outlive it.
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
    /// A regular window is visible, not minimised and mapped, covered by others or not.
    bool hasOpenWindow() const noexcept { return hasOpenWindow_; }

    /// Titled, and a class name without "StatusBar", "MenuBarExtra", "Popover" or "Panel".
    static bool isRegularWindow(const QWidget& window);
    /// All four conditions of the counting rule.
    bool countsAsVisible(const QWidget& window) const;
    /// The counting rule but for the cover.
    bool countsAsOpen(const QWidget& window) const;

    /// One entry per top-level window for the debug report: "klasse", "titel", "sichtbar",
    /// "minimiert", "titled", "auf_schirm" ("ja"/"nein") and "zaehlt_als_fenster" ("JA"/"nein").
    std::vector<std::map<std::string, std::string>> diagnostics() const;

    /// Recomputes at once: for windows that went without an event to tell (tests between cases).
    void refresh() { recompute(); }

Q_SIGNALS:
    void hasVisibleWindowChanged(bool visible);
    void hasOpenWindowChanged(bool open);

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
    bool hasOpenWindow_ = false;
    bool recomputePending_ = false;
};

}  // namespace fw
