// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Tour/TourAnchors.hpp"

#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace fw::TourAnchors {
namespace {

// Finds where the tour's targets lie in a window. Marked widgets carry their target as a dynamic
// property, while other views register a callback in one shared list; collect reads both and
// converts the results to window coordinates. Nothing is remembered between calls, so each answer
// reflects the layout at that moment.
constexpr const char* targetProperty = "fwTourTarget";

// The QPointer turns null when the owner is destroyed. collect skips such an entry, and the next
// report removes it.
struct Reporter {
    QPointer<QWidget> owner;
    std::function<std::optional<QRectF>(TourTarget)> bounds;
};

std::vector<Reporter>& reporters() {
    static std::vector<Reporter> list;
    return list;
}

// Being inside the window is also what mapTo needs: it accepts only an ancestor, or the widget
// itself.
bool shownInside(const QWidget& widget, const QWidget& window) {
    return widget.isVisible() && (&widget == &window || window.isAncestorOf(&widget));
}

}  // namespace

void mark(QWidget& widget, TourTarget target) { widget.setProperty(targetProperty, static_cast<int>(target)); }

void report(QWidget& owner, std::function<std::optional<QRectF>(TourTarget)> bounds) {
    auto& list = reporters();
    list.erase(std::remove_if(list.begin(), list.end(), [](const Reporter& r) { return r.owner.isNull(); }), list.end());
    list.push_back({&owner, std::move(bounds)});
}

// Reporters come after the marked widgets and overwrite them for the same target.
std::map<TourTarget, QRectF> collect(const QWidget& window) {
    std::map<TourTarget, QRectF> found;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        const QVariant target = widget->property(targetProperty);
        if (!target.isValid() || !shownInside(*widget, window)) continue;
        found[static_cast<TourTarget>(target.toInt())] =
            QRectF(widget->mapTo(&window, QPoint(0, 0)), QSizeF(widget->size()));
    }
    for (const Reporter& reporter : reporters()) {
        if (reporter.owner.isNull() || !shownInside(*reporter.owner, window)) continue;
        const QPointF origin = reporter.owner->mapTo(&window, QPoint(0, 0));
        // Relies on addOutput being the last enumerator and the values running from 0 without
        // gaps; a target added after it would not be asked for.
        for (int raw = 0; raw <= static_cast<int>(TourTarget::addOutput); ++raw) {
            const auto target = static_cast<TourTarget>(raw);
            // Only what lies inside the owner is on screen: a card scrolled away is no target.
            const auto bounds = reporter.bounds(target);
            if (!bounds) continue;
            // An owner 400 × 300 at (200, 50) reporting a 100 × 80 card at (350, 20) keeps 50 × 80
            // of it, which lands at (550, 70).
            const QRectF visible = bounds->intersected(QRectF(QPointF(0, 0), QSizeF(reporter.owner->size())));
            if (!visible.isEmpty()) found[target] = visible.translated(origin);
        }
    }
    return found;
}

}  // namespace fw::TourAnchors
