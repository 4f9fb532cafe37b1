// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/WheelFocusRule.hpp"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace fw::WheelFocusRule {
namespace {

bool holdsValue(const QWidget& widget) {
    // A scroll bar is how a page scrolls, not a value of the user's.
    return (qobject_cast<const QAbstractSlider*>(&widget) && !qobject_cast<const QScrollBar*>(&widget)) ||
           qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget);
}

// The scroll view whose page holds the control, if any.
QAbstractScrollArea* pageOf(QWidget& control) {
    for (QWidget* w = control.parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w); area && area->viewport()->isAncestorOf(&control))
            return area;
    return nullptr;
}

class WheelGuard final : public QObject {
public:
    WheelGuard() {
        qApp->installEventFilter(this);
        // Controls made before the rule was in force follow it too.
        for (QWidget* widget : QApplication::allWidgets()) keepWheelFocusAway(*widget);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto& widget = static_cast<QWidget&>(*watched);
        // Qt hands the focus to a wheel-focus control before any filter sees the wheel: the policy itself
        // has to go, before the control is first shown.
        if (event->type() == QEvent::Polish) keepWheelFocusAway(widget);
        if (event->type() != QEvent::Wheel) return false;
        QWidget* control = valueControl(widget);
        if (!control || control->hasFocus()) return false;
        QAbstractScrollArea* page = pageOf(*control);
        if (!page) return true;
        const auto& wheel = static_cast<const QWheelEvent&>(*event);
        QWidget* viewport = page->viewport();
        QWheelEvent scroll(viewport->mapFromGlobal(wheel.globalPosition()), wheel.globalPosition(), wheel.pixelDelta(),
                           wheel.angleDelta(), wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(),
                           wheel.source());
        QCoreApplication::sendEvent(viewport, &scroll);
        return true;
    }

private:
    static void keepWheelFocusAway(QWidget& widget) {
        if (widget.focusPolicy() == Qt::WheelFocus && holdsValue(widget)) widget.setFocusPolicy(Qt::StrongFocus);
    }
};

}  // namespace

void install() {
    static auto* guard = new WheelGuard();  // lives with the application
    (void)guard;
}

QWidget* valueControl(QWidget& widget) {
    for (QWidget* w = &widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (holdsValue(*w)) return w;
    return nullptr;
}

}  // namespace fw::WheelFocusRule
