// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/SaveFailureRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "Foundation/LoadNotices.hpp"
#include "Foundation/SaveHealth.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Foundation/SaveFailureText.hpp"
#include "UI/MenuBar/PanelStyle.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Shows the current save failures and load notices as one wrapped text. Both subscriptions lead to
// refresh(), which rebuilds the whole text from the two sources and hides the row when nothing is
// left to say. The constructor creates text_ before it subscribes and calls refresh() once itself,
// so that whatever was reported before the row existed appears too.
SaveFailureRow::SaveFailureRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    auto* symbol = PanelStyle::symbol("exclamationmark.octagon.fill", 11, Color::fwAlert(), 14, this);
    row->addWidget(symbol, 0, Qt::AlignTop);
    text_ = PanelStyle::label({}, FerrowaveBrand::appKitSans(11, QFont::Normal), Color::withOpacity(Color::fwPaper(), 0.9), this);
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
    changed_ = SaveHealth::shared().changed.connect([this] { refresh(); });
    noticesChanged_ = LoadNotices::shared().changed.connect([this] { refresh(); });
    refresh();
}

// isHidden() reflects the row's own setVisible(), so the text can be read even while the parent is
// not on screen yet.
QString SaveFailureRow::text() const { return isHidden() ? QString() : text_->text(); }

void SaveFailureRow::refresh() {
    std::string text = SaveFailureText::text(SaveHealth::shared().failures());
    // The line break is added only between two texts: notices alone start without an empty first
    // line.
    if (const std::string notices = SaveFailureText::loadText(LoadNotices::shared().notices()); !notices.empty())
        text += (text.empty() ? "" : "\n") + notices;
    text_->setText(qs(text));
    setVisible(!text.empty());
}

void SaveFailureRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color::withOpacity(Color::fwAlert(), 0.12));
    // A line one point high along the bottom edge; in a row 40 high it starts at y = 39.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), Color::withOpacity(Color::fwAlert(), 0.4));
}

}  // namespace fw
