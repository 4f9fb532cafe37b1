// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/PanelStyle.hpp"

#include <QFontMetrics>
#include <QPixmap>
#include <cmath>

#include "UI/Sidebar/SidebarStyle.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::PanelStyle {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    return SidebarStyle::label(text, font, color, parent);
}

void setColor(QLabel& label, const QColor& color) {
    QPalette p = label.palette();
    p.setColor(QPalette::WindowText, color);
    label.setPalette(p);
}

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
    const int pixels = static_cast<int>(std::ceil(size * ratio));
    QPixmap pixmap = QPixmap::fromImage(Symbols::image(name, pixels, color));
    pixmap.setDevicePixelRatio(ratio);
    label.setPixmap(pixmap);
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    QFont font = FerrowaveBrand::mono(8.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return label(text, font, Color::fwMuted(), parent);
}

QWidget* divider(QWidget* parent) { return SidebarStyle::hairline(Color::fwLine(), parent); }

}  // namespace fw::PanelStyle
