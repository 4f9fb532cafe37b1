// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/CardSymbolButton.hpp"

#include <QPainter>

#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"

namespace fw {

// Paints one symbol, on a disc if the model has one, and runs the stored action on a click; the
// constructor and later changes both go through setModel, and paintEvent draws from the model kept
// there.
CardSymbolButton::CardSymbolButton(double side, Model model, std::function<void()> action, QWidget* parent)
    : CardIconButton({side, side}, model.disc.has_value(), parent), action_(std::move(action)) {
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action usually redraws the card that holds this button.
        if (const auto action = action_) action();
    });
    setModel(std::move(model));
}

void CardSymbolButton::setModel(Model model) {
    model_ = std::move(model);
    setToolTip(qs(model_.help));
    update();
}

void CardSymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(0, 0, size_.width(), size_.height());
    if (model_.disc) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*model_.disc);
        painter.drawEllipse(area);
    }
    // Half a side back from the centre: in a button of 20, a symbol of 11 starts at 4.5.
    const double side = model_.symbolSide;
    Symbols::paint(painter, QRectF(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                   model_.symbol, model_.symbolColor);
}

}  // namespace fw
