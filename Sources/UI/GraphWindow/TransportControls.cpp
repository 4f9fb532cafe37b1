// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/GraphWindow/TransportControls.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/GraphWindow/GraphWindowRules.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Draws and operates the A/B button for one GraphStore. A click only flips the store's bypass; the
// store's bypass and running signals then lead to follow, which updates text, enabled state and
// size. paintEvent asks the store for the look again, while the label comes from the last follow.
QFont labelFont() { return FerrowaveBrand::appKitSans(12, QFont::Medium); }
constexpr double glyph = 14;

}  // namespace

TransportControls::TransportControls(GraphStore& store, QWidget* parent) : QAbstractButton(parent), store_(store) {
    setToolTip(uiText("A/B: roh gegen verarbeitet vergleichen"));
    setCursor(Qt::PointingHandCursor);
    // The store re-applies every unit's bypass itself.
    connect(this, &QAbstractButton::clicked, this, [this] { store_.setIsBypassed(!store_.isBypassed()); });
    // Both handlers ignore the signal's value, since follow reads both states from the store.
    subscriptions_.push_back(store_.bypassedChanged.connect([this](bool) { follow(); }));
    subscriptions_.push_back(store_.runningChanged.connect([this](bool) { follow(); }));
    follow();
}

void TransportControls::follow() {
    const auto look = GraphWindow::transportLook(store_.isBypassed(), store_.isRunning());
    // A disabled button emits no clicks, so bypass can be flipped here only while the patch runs.
    setEnabled(look.enabled);
    setText(qs(look.text));
    setAccessibleName(text());
    // "Roh" and "Clean" differ in width, so the layout has to ask sizeHint again.
    updateGeometry();
    update();
}

QSize TransportControls::sizeHint() const {
    // Uses the same glyph size, gap of 6 and font as paintEvent; change them together or the label
    // may be cut off. A label 30.4 wide gives 50.4, rounded up to 51, plus 2 makes 53.
    const double width = glyph + 6 + QFontMetricsF(labelFont()).horizontalAdvance(text());
    return {static_cast<int>(std::ceil(width)) + 2, 24};
}

void TransportControls::paintEvent(QPaintEvent*) {
    const auto look = GraphWindow::transportLook(store_.isBypassed(), store_.isRunning());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(look.opacity);
    // The symbol: a filled circle with its letter cut out.
    const QRectF circle(0, (height() - glyph) / 2, glyph, glyph);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.color);
    painter.drawEllipse(circle);
    QFont letter = FerrowaveBrand::sans(9.5, QFont::Bold);
    painter.setFont(letter);
    // The letter is painted over the circle in the stage colour, which makes it look cut out.
    painter.setPen(Color::fwStage());
    painter.drawText(circle, Qt::AlignCenter, store_.isBypassed() ? QStringLiteral("A") : QStringLiteral("B"));
    painter.setFont(labelFont());
    painter.setPen(look.color);
    painter.drawText(QRectF(glyph + 6, 0, width() - glyph - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace fw
