// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/PanelStyle.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPixmap>
#include <cmath>

#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Theme/SidebarStyle.hpp"

namespace fw::PanelStyle {

// Builds the small widgets that panel rows are composed of and gives each new one the parent
// passed in. menuRow() joins a symbol, a label and a PanelButton into one row, and
// menuButtonLook() supplies the look for that button. No state is kept between calls.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    return SidebarStyle::label(text, font, color, parent);
}

// The cut is measured with the label's current font, so the font must be set first. A text that
// fits clears the tooltip, or a reused label would keep the one of an earlier, longer text.
void setElidedText(QLabel& label, const QString& text, int width) {
    const QString shown = QFontMetrics(label.font()).elidedText(text, Qt::ElideRight, width);
    label.setText(shown);
    label.setToolTip(shown == text ? QString() : text);
}

QLabel* symbol(std::string_view name, double size, const QColor& color, int width, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFixedWidth(width);
    l->setAlignment(Qt::AlignCenter);
    setSymbol(*l, name, size, color);
    return l;
}

void setSymbol(QLabel& label, std::string_view name, double size, const QColor& color) {
    const double ratio = label.devicePixelRatioF() > 0 ? label.devicePixelRatioF() : 1.0;
    // Rounded up to whole pixels: size 11 at ratio 2 gives 22, at ratio 1.25 it gives 14 instead
    // of 13.75.
    const int pixels = static_cast<int>(std::ceil(size * ratio));
    QPixmap pixmap = QPixmap::fromImage(Symbols::image(name, pixels, color));
    // Without the ratio the 22-pixel image would be shown 22 points high instead of 11.
    pixmap.setDevicePixelRatio(ratio);
    label.setPixmap(pixmap);
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    QFont font = FerrowaveBrand::mono(8.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return label(text, font, Color::fwMuted(), parent);
}

PanelButton* menuRow(QWidget& row, std::string_view symbol, const QString& text, std::function<void()> onClick) {
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(8);
    // The parameter `symbol` hides the function of that name here, hence the qualified call.
    layout->addWidget(PanelStyle::symbol(symbol, 11, Color::fwMuted(), 14, &row));
    layout->addWidget(label(text, FerrowaveBrand::sans(11.5), Color::fwMuted(), &row));
    layout->addStretch(1);
    // The button starts with an empty look; the caller sets title and indicator through setLook().
    auto* button = new PanelButton({}, std::move(onClick), &row);
    layout->addWidget(button);
    return button;
}

PanelButton::Look menuButtonLook(const QString& title) {
    return {.symbol = "chevron.up.chevron.down",
            .symbolSize = 8,
            .color = Color::fwPaper(),
            .text = title,
            .symbolAfterText = true,
            .font = FerrowaveBrand::sans(11.5, QFont::Medium)};
}

QWidget* divider(QWidget* parent) { return SidebarStyle::hairline(Color::fwLine(), parent); }

}  // namespace fw::PanelStyle
