// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Sidebar/SidebarOutputModule.hpp"

#include <QPainter>
#include <QPainterPath>

#include "App/PatchModel/GainTaper.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Sidebar/DeviceRowRules.hpp"
#include "UI/Sidebar/SidebarOutputRules.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Paints a fixed-size tile from three stored values. The owner pushes gain, mute and running
// through setState, which stores them and schedules a repaint. paintEvent then derives the text,
// fonts, colours and positions afresh from those values. The percent text and the speaker colour
// come from the SidebarOutput rules, so no display rule lives in this widget.
SidebarOutputModule::SidebarOutputModule(QWidget* parent) : QWidget(parent) { setFixedSize(tileSize); }

void SidebarOutputModule::setState(float gain, bool muted, bool running) {
    gain_ = gain;
    muted_ = muted;
    running_ = running;
    update();
}

// The taper is asked for at each call and not stored with the gain, so a changed taper shows only
// at the next repaint or call.
QString SidebarOutputModule::valueText() const { return qs(SidebarOutput::percentText(gain_, GainTaper::isLinear())); }

void SidebarOutputModule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A stopped patch's tile fades and loses its colour.
    const double opacity = running_ ? 1.0 : DeviceRowRules::stoppedOpacity;
    const double saturation = running_ ? 1.0 : DeviceRowRules::stoppedSaturation;
    // Text and speaker go through this helper and lose both colour and opacity. The black and
    // white surfaces below have no colour to lose, so they only scale their opacity.
    const auto tone = [&](const QColor& c) { return DeviceRowRules::dimmed(c, saturation, opacity); };

    // The half-unit inset centres the one-unit outline inside the widget, so its outer half is not
    // cut off at the edge.
    const QRectF tile = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(tile, 10, 10);
    painter.fillPath(shape, Color::withOpacity(Qt::black, 0.22 * opacity));
    painter.strokePath(shape, QPen(Color::withOpacity(Qt::white, 0.1 * opacity), 1));

    const double speakerColumn = 30;
    const double textLeft = 8;
    // With a width of 92 this leaves 92 - 30 - 1 - 8 - 2 = 51 for the text.
    const double textWidth = width() - speakerColumn - 1 - textLeft - 2;
    QFont small = FerrowaveBrand::mono(7.5, QFont::Bold);
    QFont value = FerrowaveBrand::mono(16, QFont::Bold);
    QFont footer = FerrowaveBrand::mono(7, QFont::Bold);
    // The value may shrink to 0.72 of its size to fit.
    const QString text = valueText();
    // Each pass sets the next smaller size. The last pass runs at 12, because 12 is above 11.52,
    // and leaves the font at 11.5, the smallest it gets.
    for (double size = 16; size > 16 * 0.72 && QFontMetricsF(value).horizontalAdvance(text) > textWidth; size -= 0.5)
        value = FerrowaveBrand::mono(size - 0.5, QFont::Bold);
    const double lineSmall = QFontMetricsF(small).height();
    const double lineValue = QFontMetricsF(value).height();
    const double lineFooter = QFontMetricsF(footer).height();
    // The 2 stands for the one-unit gaps after the first and second lines, added to y below; both
    // must change together or the block is no longer centred.
    double y = (height() - (lineSmall + lineValue + lineFooter + 2)) / 2;
    painter.setFont(small);
    painter.setPen(tone(Color::fwMuted()));
    painter.drawText(QRectF(textLeft, y, textWidth, lineSmall), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("OUTPUT"));
    y += lineSmall + 1;
    painter.setFont(value);
    painter.setPen(tone(Color::fwPaper()));
    painter.drawText(QRectF(textLeft, y, textWidth, lineValue), Qt::AlignLeft | Qt::AlignVCenter, text);
    y += lineValue + 1;
    painter.setFont(footer);
    painter.setPen(tone(Color::fwMuted()));
    painter.drawText(QRectF(textLeft, y, textWidth, lineFooter), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MASTER"));

    const double dividerX = width() - speakerColumn - 1;
    painter.fillRect(QRectF(dividerX, 0, 1, height()), Color::withOpacity(Qt::white, 0.1 * opacity));
    const double glyph = 12;
    Symbols::paint(painter,
                   QRectF(dividerX + 1 + (speakerColumn - glyph) / 2, (height() - glyph) / 2, glyph, glyph),
                   muted_ ? "speaker.slash.fill" : "speaker.wave.2.fill",
                   tone(SidebarOutput::tileSpeakerColor(running_, muted_)));
}

}  // namespace fw
