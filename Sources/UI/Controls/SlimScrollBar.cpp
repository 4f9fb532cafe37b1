// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/SlimScrollBar.hpp"

#include <QScrollBar>

namespace fw::SlimScrollBar {

void apply(QScrollBar& bar, QMargins inset) {
    // A style sheet rather than a style of our own: the application's style draws every other control,
    // and only this bar's parts differ from it. A scroll bar's width in a sheet includes its margins.
    bar.setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; border: none; width: %1px;"
                                     " margin: %2px %3px %4px %5px; }"
                                     "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 46);"
                                     " border-radius: %6px; min-height: 32px; }"
                                     "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed {"
                                     " background: rgba(255, 255, 255, 92); }"
                                     "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {"
                                     " height: 0px; border: none; background: none; }"
                                     "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                          .arg(handleWidth + inset.left() + inset.right())
                          .arg(inset.top())
                          .arg(inset.right())
                          .arg(inset.bottom())
                          .arg(inset.left())
                          .arg(handleWidth / 2));
}

}  // namespace fw::SlimScrollBar
