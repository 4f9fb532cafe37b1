// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/EmbeddedWidgetPool.hpp"

#include <QCoreApplication>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace fw::EmbeddedWidgetPool {
namespace {

// A scenario brings a few cards at a time; more than this many are made in the turn that needs them.
constexpr std::size_t kept = 8;

struct Pool {
    // Guarded: the application deletes what is left of its top-level widgets as it ends.
    std::vector<QPointer<QWidget>> widgets;
    bool refillAsked = false;
};

Pool& pool() {
    static Pool instance;
    return instance;
}

QWidget* make() {
    auto* widget = new QWidget();
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    // Never a window of its own on the desktop: without an icon of its own it would take the program's,
    // drawn at several sizes and sent to the window system for every window made.
    widget->setWindowIcon(QIcon());
    // Its window made now, without showing it: a show, even off the screen, would take the activation
    // from a panel the user has open.
    widget->winId();
    return widget;
}

void refillLater() {
    Pool& p = pool();
    if (p.refillAsked || p.widgets.size() >= kept || !QCoreApplication::instance()) return;
    p.refillAsked = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            Pool& p = pool();
            p.refillAsked = false;
            p.widgets.emplace_back(make());
            refillLater();
        },
        Qt::QueuedConnection);
}

}  // namespace

QWidget* take() {
    Pool& p = pool();
    QWidget* widget = nullptr;
    while (!widget && !p.widgets.empty()) {
        widget = p.widgets.back();
        p.widgets.pop_back();
    }
    refillLater();
    if (!widget) widget = make();
    // A card draws its own plate: the widgets its proxy embeds show only what lies in them.
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->setAttribute(Qt::WA_TranslucentBackground);
    widget->setAutoFillBackground(false);
    return widget;
}

int spare() {
    const auto& widgets = pool().widgets;
    return static_cast<int>(std::count_if(widgets.begin(), widgets.end(), [](const auto& w) { return !w.isNull(); }));
}

}  // namespace fw::EmbeddedWidgetPool
