// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Windows/WindowVisibility.hpp"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "Foundation/DispatchQueue.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw {
namespace {

bool isTitled(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !window.windowFlags().testFlag(Qt::FramelessWindowHint);
}

const char* yesNo(bool value) { return value ? "ja" : "nein"; }

}  // namespace

WindowVisibility& WindowVisibility::shared() {
    static auto* instance = new WindowVisibility();  // lives as long as the application's windows
    return *instance;
}

WindowVisibility::WindowVisibility() {
    recompute();
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { scheduleRecompute(); });
    connect(&occlusion_, &WindowOcclusion::coveredChanged, this, [this] { scheduleRecompute(); });
}

bool WindowVisibility::isRegularWindow(const QWidget& window) {
    const QString className = QString::fromLatin1(window.metaObject()->className());
    for (const char* excluded : {"StatusBar", "MenuBarExtra", "Popover", "Panel"})
        if (className.contains(QLatin1String(excluded))) return false;
    return isTitled(window);
}

bool WindowVisibility::isOnScreen(const QWidget& window) const {
    const QWindow* handle = window.windowHandle();
    return handle && handle->isExposed() && !occlusion_.isCovered(*handle);
}

bool WindowVisibility::countsAsOpen(const QWidget& window) const {
    const QWindow* handle = window.windowHandle();
    return window.isVisible() && !window.isMinimized() && handle && handle->isExposed() && isRegularWindow(window);
}

bool WindowVisibility::countsAsVisible(const QWidget& window) const {
    return countsAsOpen(window) && !occlusion_.isCovered(*window.windowHandle());
}

std::vector<std::map<std::string, std::string>> WindowVisibility::diagnostics() const {
    std::vector<std::map<std::string, std::string>> list;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        list.push_back({
            {"klasse", window->metaObject()->className()},
            {"titel", utf8(window->windowTitle())},
            {"sichtbar", yesNo(window->isVisible())},
            {"minimiert", yesNo(window->isMinimized())},
            {"titled", yesNo(isTitled(*window))},
            {"auf_schirm", yesNo(isOnScreen(*window))},
            {"zaehlt_als_fenster", countsAsVisible(*window) ? "JA" : "nein"},
        });
    }
    return list;
}

bool WindowVisibility::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Close:
        case QEvent::WindowStateChange:
        case QEvent::WindowActivate:
        case QEvent::Expose:
            if (watched->isWindowType() || (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()))
                scheduleRecompute();
            break;
        default: break;
    }
    return false;
}

void WindowVisibility::scheduleRecompute() {
    // One main-queue turn later: the window's state has settled by then. Once for a burst of events: the
    // walk visits every widget of the program.
    if (std::exchange(recomputePending_, true)) return;
    DispatchQueue::main().async([self = QPointer<WindowVisibility>(this)] {
        if (self) self->recompute();
    });
}

void WindowVisibility::recompute() {
    // Any recompute answers the one asked for: one at once (refresh) as well.
    recomputePending_ = false;
    bool visible = false;
    bool open = false;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        const QWindow* handle = window->windowHandle();
        if (!handle || !window->isVisible()) continue;
        // Followed from its first showing on: a cover is told from then on.
        occlusion_.watch(*handle);
        open = open || countsAsOpen(*window);
        visible = visible || countsAsVisible(*window);
    }
    // Both are set before either is told: an observer of one reads the other as it now is.
    const bool openChanged = std::exchange(hasOpenWindow_, open) != open;
    const bool visibleChanged = std::exchange(hasVisibleWindow_, visible) != visible;
    if (openChanged) Q_EMIT hasOpenWindowChanged(open);
    if (visibleChanged) Q_EMIT hasVisibleWindowChanged(visible);
}

}  // namespace fw
