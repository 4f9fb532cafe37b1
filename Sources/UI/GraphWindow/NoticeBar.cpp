// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/GraphWindow/NoticeBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Shows one notice as a tinted strip with a symbol, a wrapped text and an optional button. The
// constructor builds the row once and leaves it hidden; showNotice then refills the same widgets
// or hides the bar again. The notice's colour is kept for paintEvent, and the caller's action is
// kept for the button's click handler, which runs it.
class NoticeBar::SymbolView final : public QWidget {
public:
    explicit SymbolView(QWidget* parent) : QWidget(parent) { setFixedSize(12, 12); }
    std::string symbol;
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Symbols::paint(painter, QRectF(rect()), symbol, color);
    }
};

NoticeBar::NoticeBar(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 7, 20, 8);
    row->setSpacing(8);
    symbol_ = new SymbolView(this);
    row->addWidget(symbol_);
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    text_->setFont(FerrowaveBrand::appKitSans(11, QFont::Normal));
    QPalette p = text_->palette();
    // The text has this one colour for every notice; the symbol, band, line and button background
    // take the notice's.
    p.setColor(QPalette::WindowText, Color::withOpacity(Color::fwPaper(), 0.9));
    text_->setPalette(p);
    // At most two lines.
    text_->setMaximumHeight(2 * QFontMetrics(text_->font()).lineSpacing() + 2);
    row->addWidget(text_, 1);
    button_ = new QPushButton(this);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFont(FerrowaveBrand::appKitSans(10.5, QFont::DemiBold));
    connect(button_, &QPushButton::clicked, this, [this] {
        if (action_) {
            // Runs a copy, because the action may lead back to showNotice, which replaces or
            // clears action_ and would destroy the function during its own call.
            const auto action = action_;
            action();
        }
    });
    row->addWidget(button_);
    hide();
}

void NoticeBar::showNotice(const std::optional<GraphWindow::Notice>& notice, std::function<void()> action) {
    if (!notice) {
        // Drops the action together with whatever it captured, not just the display.
        action_ = {};
        hide();
        return;
    }
    color_ = notice->color;
    symbol_->symbol = notice->symbol;
    symbol_->color = notice->color;
    symbol_->update();
    text_->setText(qs(notice->text));
    text_->setToolTip(qs(notice->text));
    // Without a label the passed action is discarded, so an action from an earlier notice cannot
    // linger behind the hidden button.
    action_ = notice->actionLabel ? std::move(action) : std::function<void()>{};
    button_->setVisible(notice->actionLabel.has_value());
    if (notice->actionLabel) {
        button_->setText(qs(*notice->actionLabel));
        // A notice with its own tooltip, such as the one from loadNotice, overrides the rate
        // alignment's default.
        button_->setToolTip(qs(notice->actionTooltip.value_or(localized(GraphWindow::noticeActionTooltip))));
        button_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                              " padding: 4px 9px; }")
                                   .arg(Color::fwInk().name(), notice->color.name()));
    }
    setVisible(true);
    update();
}

// isHidden reports only an explicit hide, so the text is also available while the window itself is
// not yet on screen. actionButton relies on the same.
QString NoticeBar::text() const { return isHidden() ? QString() : text_->text(); }

QPushButton* NoticeBar::actionButton() const { return button_->isHidden() ? nullptr : button_; }

void NoticeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color::withOpacity(color_, 0.12));
    // A stronger line one unit high along the bottom edge, drawn over the faint band.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), Color::withOpacity(color_, 0.4));
}

}  // namespace fw
