// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/CardPillButton.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <tuple>

#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"

namespace fw {
namespace {

// Draws a capsule with a short text and runs the pill's action on a click. The constructor and
// later changes both go through setPill(), which keeps text, tooltip, fixed size and repaint in
// step. Measuring and painting share this one font, created on first use, so the text fits the
// capsule.
const QFont& pillFont() {
    static const QFont font = FerrowaveBrand::mono(9, QFont::Bold);
    return font;
}

}  // namespace

CardPillButton::CardPillButton(CardPill pill, QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action usually rebuilds the card and with it this pill.
        const auto action = pill_.action;
        if (action) action();
    });
    setPill(std::move(pill));
}

void CardPillButton::setPill(CardPill pill) {
    // The tie holds references, so both pills must live through the comparison. The action is left
    // out because std::function values cannot be compared; it is replaced even when the look is
    // the same.
    const auto drawn = [](const CardPill& p) { return std::tie(p.text, p.textColor, p.fill, p.outline, p.help); };
    // A new pill at once takes its size: a fresh button has none yet.
    if (drawn(pill) == drawn(pill_) && size() == sizeHint()) {
        pill_.action = std::move(pill.action);
        return;
    }
    pill_ = std::move(pill);
    setToolTip(qs(pill_.help));
    setFixedSize(sizeHint());
    update();
}

QSize CardPillButton::sizeHint() const {
    const QFontMetricsF metrics(pillFont());
    // Adds 7 on each side and 3 above and below, then rounds up: an advance of 31.2 gives 45.2 and
    // so 46.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(qs(pill_.text)) + 14)),
            static_cast<int>(std::ceil(metrics.height() + 6))};
}

void CardPillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the outline inside the widget, and the radius of half the height makes the
    // ends round: a pill 17 high gives a capsule of 16 and a radius of 8.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    painter.setPen(QPen(pill_.outline, 1));
    painter.setBrush(pill_.fill);
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setFont(pillFont());
    painter.setPen(pill_.textColor);
    painter.drawText(rect(), Qt::AlignCenter, qs(pill_.text));
}

}  // namespace fw
