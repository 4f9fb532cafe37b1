// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/SettingsPage.hpp"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QVBoxLayout>

#include "UI/Controls/SlimScrollBar.hpp"
#include "UI/Settings/SettingsSection.hpp"

namespace fw {

SettingsPage::SettingsPage(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SlimScrollBar::apply(*this);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(20, 16, 20, 20);
    column_->setSpacing(18);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    // Rows come and go after construction, so the wheel is watched where it is delivered.
    qApp->installEventFilter(this);
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!isAncestorOf(widget)) return false;
    for (QWidget* w = widget; w && w != this; w = w->parentWidget()) {
        // A scroll bar is how the page scrolls: the wheel reaches it through the viewport.
        const bool valueControl = (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w)) ||
                                  qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
        if (!valueControl || w->hasFocus()) continue;
        // Scrolling past a slider must not move it: a stray turn could set a latency and save it.
        QCoreApplication::sendEvent(viewport(), event);
        return true;
    }
    return false;
}

SettingsSection* SettingsPage::addSection(const QString& header) {
    auto* section = new SettingsSection(header, widget());
    column_->addWidget(section);
    return section;
}

void SettingsPage::finish() { column_->addStretch(1); }

}  // namespace fw
