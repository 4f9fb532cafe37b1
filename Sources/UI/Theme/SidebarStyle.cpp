// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Theme/SidebarStyle.hpp"

#include <QLabel>
#include <QPainter>

#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::SidebarStyle {
namespace {

// Painted rather than filled as its background, so that Qt does not count it opaque: each opaque child
// cuts a hole in the region its parent and siblings are painted through, and the sidebar makes a row
// with a line for every patch.
class Hairline final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), palette().color(QPalette::Window)); }
};

}  // namespace

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent) {
    QFont font = FerrowaveBrand::appKitSans(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    return label(text, font, Color::fwMuted(), parent);
}

QWidget* hairline(const QColor& color, QWidget* parent) {
    auto* line = new Hairline(parent);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, color);
    line->setPalette(p);
    return line;
}

}  // namespace fw::SidebarStyle
