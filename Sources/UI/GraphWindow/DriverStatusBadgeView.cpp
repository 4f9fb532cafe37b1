// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/GraphWindow/DriverStatusBadgeView.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Windows/WindowVisibility.hpp"

namespace fw {

namespace {

// Draws the driver badge as an outlined box with a dot and a label, and leaves every decision to
// its model. Clicks, showing and hiding go to the model; its changed signal comes back to
// showModel, which copies label, help and enabled flag into the button. paintEvent then takes the
// dot's colour from the model and the label from the button's text. Measuring and drawing share
// this font, so the reserved width fits the label.
QFont labelFont() { return FerrowaveBrand::sans(12); }

}  // namespace

DriverStatusBadgeView::DriverStatusBadgeView(Services services, QWidget* parent)
    : QAbstractButton(parent),
      model_(services.driver, std::move(services.patches), services.alerts,
             [] { return WindowVisibility::shared().hasVisibleWindow(); }) {
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { model_.performAction(); });
    changed_ = model_.changed.connect([this] { showModel(); });
    // Fills in the button once directly, so that it has its text before the first change signal.
    showModel();
}

DriverStatusBadgeView::~DriverStatusBadgeView() = default;

QColor DriverStatusBadgeView::dotColor(DriverStatusBadge::Color color) {
    switch (color) {
    case DriverStatusBadge::Color::fwRun:
        return Color::fwRun();
    case DriverStatusBadge::Color::fwWarn:
        return Color::fwWarn();
    case DriverStatusBadge::Color::fwAlert:
        return Color::fwAlert();
    }
    // Reached only by a value outside the three named colours.
    return Color::fwAlert();
}

// The text has to be set before updateGeometry, since sizeHint measures text().
void DriverStatusBadgeView::showModel() {
    const DriverStatusBadge::DriverState state = model_.state();
    setText(qs(DriverStatusBadge::label(state)));
    setToolTip(qs(DriverStatusBadge::helpText(state)));
    setEnabled(model_.isEnabled());
    updateGeometry();
    update();
}

void DriverStatusBadgeView::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    // The model is told first, so that showModel picks up whatever state it holds after that.
    model_.appeared();
    showModel();
}

void DriverStatusBadgeView::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    model_.disappeared();
}

QSize DriverStatusBadgeView::sizeHint() const {
    // Margin, dot, gap, label, margin: a label 90 wide asks for 25 + 90 + 12 = 127.
    const double width = 12 + 7 + 6 + QFontMetricsF(labelFont()).horizontalAdvance(text()) + 12;
    const double height = 5 + QFontMetricsF(labelFont()).height() + 5;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void DriverStatusBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QPen(QColor::fromRgbF(0.2f, 0.2f, 0.2f), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor(DriverStatusBadge::color(model_.state())));
    painter.drawEllipse(QRectF(12, (height() - 7) / 2.0, 7, 7));
    painter.setFont(labelFont());
    painter.setPen(Color::fwMuted());
    // The label starts at 25, right after margin, dot and gap.
    painter.drawText(QRectF(12 + 7 + 6, 0, width() - 12 - 7 - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace fw
