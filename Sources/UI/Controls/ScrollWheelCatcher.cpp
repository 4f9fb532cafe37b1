// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/ScrollWheelCatcher.hpp"

#include <QApplication>
#include <QWheelEvent>
#include <cmath>
#include <vector>

namespace fw {
namespace {

// Routes wheel events to controls through a single filter on the application. Each catcher
// registers itself on construction and deregisters on destruction; the dispatcher offers a wheel
// event to them until one accepts, and a taken event goes no further. The inspector's window and
// frame, kept here for the whole program, make catchers decline scrolls over that panel.
QPointer<const QWidget> inspectorWindow;
QRectF inspectorRect;

// One application-wide filter hands wheel events to the catchers, newest first; the first that takes
// one swallows it.
class WheelDispatcher final : public QObject {
public:
    static WheelDispatcher& shared() {
        // Never deleted, so a catcher destroyed late can still deregister. The first use installs
        // the filter on qApp, so the application object must exist by then.
        static auto* dispatcher = new WheelDispatcher();  // lives with the application
        return *dispatcher;
    }

    void add(ScrollWheelCatcher* catcher) { catchers_.push_back(catcher); }
    void remove(ScrollWheelCatcher* catcher) { std::erase(catchers_, catcher); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
        const auto& wheel = static_cast<const QWheelEvent&>(*event);
        const auto catchers = catchers_;  // a handler may add or remove catchers
        // The copy may still hold a catcher that an earlier handler destroyed, so each pointer is
        // looked up in the live list before it is called. Catchers added meanwhile wait for the
        // next event.
        for (auto it = catchers.rbegin(); it != catchers.rend(); ++it)
            if (std::find(catchers_.begin(), catchers_.end(), *it) != catchers_.end() && (*it)->take(*watched, wheel))
                return true;
        return false;
    }

private:
    WheelDispatcher() { qApp->installEventFilter(this); }
    std::vector<ScrollWheelCatcher*> catchers_;
};

}  // namespace

namespace InspectorScrollBlock {
QRectF rect() { return inspectorRect; }
void setRect(const QWidget* window, const QRectF& rect) {
    inspectorWindow = window;
    inspectorRect = rect;
}
bool covers(const QWidget& window, QPointF point) {
    // The QPointer turns null when its window is destroyed, and then no window matches.
    return inspectorWindow == &window && inspectorRect.contains(point);
}
}  // namespace InspectorScrollBlock

QPointF scrollAmount(const QWheelEvent& event) {
    if (!event.pixelDelta().isNull()) return event.pixelDelta().toPointF();
    // An angle delta of 60 gives 0.5, half a notch.
    return QPointF(event.angleDelta()) / 120.0;
}

ScrollWheelCatcher::ScrollWheelCatcher(QWidget& host, OnScroll onScroll, std::function<bool()> canCatch)
    : QObject(&host), host_(host), onScroll_(std::move(onScroll)), canCatch_(std::move(canCatch)) {
    WheelDispatcher::shared().add(this);
}

ScrollWheelCatcher::~ScrollWheelCatcher() { WheelDispatcher::shared().remove(this); }

bool ScrollWheelCatcher::take(QObject& receiver, const QWheelEvent& event) {
    // The cast relies on the dispatcher passing on widgets only.
    auto& target = static_cast<QWidget&>(receiver);
    if (!host_.isVisible() || target.window() != host_.window()) return false;
    const QPointF global = event.globalPosition();
    const QPointF local = host_.mapFromGlobal(global);
    if (local.x() < 0 || local.y() < 0 || local.x() >= host_.width() || local.y() >= host_.height()) return false;
    if (canCatch_ && !canCatch_()) return false;
    // Over the inspector its own scrolling wins.
    const QWidget& window = *host_.window();
    if (InspectorScrollBlock::covers(window, window.mapFromGlobal(global))) return false;
    const QPointF amount = scrollAmount(event);
    const double delta = std::abs(amount.x()) > std::abs(amount.y()) ? amount.x() : amount.y();
    // In a host 40 high, a local y of 10 is reported as 30. The event counts as taken even with no
    // handler set.
    if (onScroll_) onScroll_(delta, QPointF(local.x(), host_.height() - local.y()));
    return true;
}

}  // namespace fw
