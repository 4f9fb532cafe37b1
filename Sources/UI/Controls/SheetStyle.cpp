// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/SheetStyle.hpp"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::SheetStyle {
namespace {

// Builds the push buttons, labels and background fills that sheets share. The three public button
// functions each fill a style sheet template with palette colours and hand it to one helper that
// creates the widget; css() writes those colours as #AARRGGBB, so translucent ones keep their
// alpha. Labels and fills are coloured through the widget's palette instead of a style sheet.
// Whatever is created belongs to the given parent, or to the caller when that is null.
QString css(const QColor& color) { return color.name(QColor::HexArgb); }

// Sets what the button kinds have in common; the sheet carries everything that differs in colour,
// border and padding.
QPushButton* button(const QString& text, const QFont& font, const QString& sheet, QWidget* parent) {
    auto* made = new QPushButton(text, parent);
    made->setFont(font);
    made->setCursor(Qt::PointingHandCursor);
    made->setStyleSheet(sheet);
    return made;
}

}  // namespace

QPushButton* prominentButton(const QString& text, double fontSize, QFont::Weight weight, QWidget* parent) {
    // Read once, when the button is made: the colours are baked into the sheet, and hovering uses
    // the same accent 12 % brighter.
    const QColor accent = Color::fwAccent();
    return button(text, FerrowaveBrand::sans(fontSize, weight),
                  QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 6px; "
                                 "padding: 5px 14px; } QPushButton:hover { background: %2; } "
                                 "QPushButton:focus { outline: none; }")
                      .arg(css(accent), css(accent.lighter(112))),
                  parent);
}

QPushButton* borderedButton(const QString& text, double fontSize, QWidget* parent) {
    return button(text, FerrowaveBrand::sans(fontSize),
                  QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; "
                                 "padding: 4px 12px; } QPushButton:hover { background: %4; } "
                                 "QPushButton:focus { outline: none; }")
                      .arg(css(Color::fwPaper()), css(Color::fwInk2()), css(Color::fwLine()), css(Color::fwWine())),
                  parent);
}

// The caller's colour applies at rest only; hovering switches the text to fwPaper while the
// background stays transparent.
QPushButton* plainButton(const QString& text, double fontSize, const QColor& color, QWidget* parent) {
    return button(text, FerrowaveBrand::sans(fontSize),
                  QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 2px 4px; } "
                                 "QPushButton:hover { color: %2; } QPushButton:focus { outline: none; }")
                      .arg(css(color), css(Color::fwPaper())),
                  parent);
}

QLabel* text(const QString& text, const QFont& font, const QColor& color, bool wraps, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(wraps);
    QPalette palette = label->palette();
    // WindowText is the role a QLabel draws its text with.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void fill(QWidget& widget, const QColor& color) {
    // Without this a child widget does not paint its Window colour and the parent shows through.
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
}

}  // namespace fw::SheetStyle
