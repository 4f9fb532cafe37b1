// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/SlimScrollBar.hpp"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace fw::SlimScrollBar {

void apply(QScrollBar& bar, QMargins inset) {
    // A style sheet rather than a style of our own: the application's style draws every other control,
    // and only this bar's parts differ from it. A scroll bar's thickness in a sheet includes its margins.
    const bool vertical = bar.orientation() == Qt::Vertical;
    const QString sheet = QStringLiteral(
        "QScrollBar:%1 { background: transparent; border: none; %2: %3px; margin: %4px %5px %6px %7px; }"
        "QScrollBar::handle:%1 { background: rgba(255, 255, 255, 46); border-radius: %8px; min-%9: 32px; }"
        "QScrollBar::handle:%1:hover, QScrollBar::handle:%1:pressed { background: rgba(255, 255, 255, 92); }"
        "QScrollBar::add-line:%1, QScrollBar::sub-line:%1 { %9: 0px; border: none; background: none; }"
        "QScrollBar::add-page:%1, QScrollBar::sub-page:%1 { background: none; }");
    bar.setStyleSheet(
        sheet
            .arg(vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"),
                 vertical ? QStringLiteral("width") : QStringLiteral("height"))
            .arg(handleWidth + (vertical ? inset.left() + inset.right() : inset.top() + inset.bottom()))
            .arg(inset.top())
            .arg(inset.right())
            .arg(inset.bottom())
            .arg(inset.left())
            .arg(handleWidth / 2)
            .arg(vertical ? QStringLiteral("height") : QStringLiteral("width")));
}

void apply(QAbstractScrollArea& area, int inset) {
    apply(*area.verticalScrollBar(), QMargins(inset, inset, inset, inset));
    apply(*area.horizontalScrollBar(), QMargins(inset, inset, inset, inset));
}

}  // namespace fw::SlimScrollBar
