// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/SettingsPage.hpp"

#include <QVBoxLayout>

#include "UI/Controls/SlimScrollBar.hpp"
#include "UI/Settings/SettingsSection.hpp"

namespace fw {

// Sets up a scrolling column that only moves vertically: the content widget follows the viewport's
// width, and addSection appends to its layout. finish closes the column and must come after the
// last addSection.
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
}

SettingsSection* SettingsPage::addSection(const QString& header) {
    auto* section = new SettingsSection(header, widget());
    column_->addWidget(section);
    return section;
}

// The stretch takes up the spare height, so a short page keeps its sections at the top instead of
// spreading them out.
void SettingsPage::finish() { column_->addStretch(1); }

}  // namespace fw
