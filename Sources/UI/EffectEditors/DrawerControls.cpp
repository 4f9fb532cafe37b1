// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/EffectEditors/DrawerControls.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <algorithm>

#include "Foundation/TextCompare.hpp"
#include "UI/EffectEditors/EffectEditorRules.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

namespace Rules = EffectEditorRules;

// Paints and lays out the small widgets of the effect drawer. A DrawerParameterRow places its
// children itself: resizeEvent asks the rules whether one line fits, arrange sets the geometries,
// and sizeHint answers for the form now in use, so the surrounding layout can follow a change.
// Labels get their colour through the palette, which ElidedLabel reads back when it paints. The
// ignored horizontal size policy lets such a label take whatever width it is given.
ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setToolTip(text);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // Cut at paint time for the current width, so text() stays whole and a label that grows shows
    // more again.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), static_cast<int>(alignment() | Qt::TextSingleLine), shown);
}

namespace {

void colour(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    widget.setPalette(palette);
}

}  // namespace

// The row becomes the control's parent and so deletes it. Without a value value_ stays null, and
// the sizes below leave its column out.
DrawerParameterRow::DrawerParameterRow(const QString& label, std::optional<QString> value, QWidget* control,
                                       QWidget* parent)
    : QWidget(parent), label_(new ElidedLabel(label, this)), control_(control) {
    label_->setFont(FerrowaveBrand::systemFont(11.5, QFont::Medium));
    colour(*label_, GraphUITheme::Drawer::primaryText());
    control_->setParent(this);
    control_->setMinimumWidth(Rules::drawerControlMinimumWidth);
    if (value) {
        value_ = new QLabel(*value, this);
        value_->setFont(FerrowaveBrand::mono(9, QFont::Medium));
        value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        colour(*value_, GraphUITheme::Drawer::secondaryText());
    }
    // Starts from the one-line form, as oneLine_ is true at first; arrange corrects the height
    // when the form changes.
    setMinimumHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void DrawerParameterRow::setValueText(const QString& value) {
    if (value_) value_->setText(value);
}

void DrawerParameterRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The choice rests on the width alone, so the new height that a change of form brings cannot
    // flip it back.
    arrange(Rules::drawerRowFitsOneLine(event->size().width(), value_ != nullptr));
}

QSize DrawerParameterRow::sizeHint() const {
    const int line = std::max(label_->sizeHint().height(), control_->sizeHint().height());
    // The one-line width is 112 + 10 + 120 = 242 and leaves out the value column; the two-line
    // form puts 5 points between label and control.
    if (oneLine_) return {Rules::drawerLabelWidth + Rules::drawerRowSpacing + Rules::drawerControlMinimumWidth, line};
    return {Rules::drawerControlMinimumWidth, label_->sizeHint().height() + 5 + control_->sizeHint().height()};
}

// Placed by hand: the two forms differ only in where the three parts go.
void DrawerParameterRow::arrange(bool oneLine) {
    // Compared before oneLine_ is overwritten, because sizeHint below must already answer for the
    // new form.
    const bool changed = oneLine != oneLine_;
    oneLine_ = oneLine;
    const int w = width();
    const int labelHeight = label_->sizeHint().height();
    const int controlHeight = control_->sizeHint().height();
    const int valueWidth = value_ ? Rules::drawerValueWidth : 0;
    if (oneLine) {
        const int line = std::max(labelHeight, controlHeight);
        label_->setGeometry(0, (line - labelHeight) / 2, Rules::drawerLabelWidth, labelHeight);
        const int controlX = Rules::drawerLabelWidth + Rules::drawerRowSpacing;
        // A row 320 wide with a value puts the control at 122 with 320 - 122 - 66 = 132 points,
        // and the value at 264.
        const int controlWidth = w - controlX - (value_ ? Rules::drawerRowSpacing + valueWidth : 0);
        control_->setGeometry(controlX, (line - controlHeight) / 2, std::max(0, controlWidth), controlHeight);
        if (value_) value_->setGeometry(w - valueWidth, (line - labelHeight) / 2, valueWidth, labelHeight);
    } else {
        // The value keeps its 56 points and a gap of 6, so at a width of 200 the label gets 138; a
        // very narrow row gives it 0, not a negative width.
        label_->setGeometry(0, 0, std::max(0, w - (value_ ? 6 + valueWidth : 0)), labelHeight);
        if (value_) value_->setGeometry(w - valueWidth, 0, valueWidth, labelHeight);
        control_->setGeometry(0, labelHeight + 5, w, controlHeight);
    }
    // Only a change of form alters the height, so an ordinary resize does not ask the layout for
    // another pass.
    if (changed) {
        setMinimumHeight(sizeHint().height());
        updateGeometry();
    }
}

DrawerIconButton::DrawerIconButton(std::string symbol, bool expands, const QString& help, std::function<void()> action,
                                   QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
    setToolTip(help);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(26);
    if (expands)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setFixedWidth(30);
    // An empty action is allowed; the click then does nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void DrawerIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(plate, Color::withOpacity(Qt::black, 0.22));
    // A 13-point square centred on the plate: at 30 × 26 it starts at 8.5, 6.5.
    const QRectF glyph(width() / 2.0 - 6.5, height() / 2.0 - 6.5, 13, 13);
    Symbols::paint(painter, glyph, symbol_, Color::fwAccent());
}

QLabel* drawerSectionHeading(const QString& text, QWidget* parent) {
    auto* heading = new ElidedLabel(qs(uppercased(utf8(text))), parent);
    QFont font = FerrowaveBrand::mono(8.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    heading->setFont(font);
    // The ElidedLabel constructor has set the upper-case text as tooltip; a heading shows none.
    heading->setToolTip(QString());
    colour(*heading, Color::fwAccent());
    return heading;
}

void drawerPanel(QWidget& panel) {
    // The style sheet selects by object name, so the border does not spread to child widgets. A
    // name the panel already has is kept.
    if (panel.objectName().isEmpty()) panel.setObjectName(QStringLiteral("drawerPanel"));
    // A QWidget subclass does not draw a style sheet background by itself without this attribute.
    panel.setAttribute(Qt::WA_StyledBackground);
    panel.setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 7px; }")
                            .arg(panel.objectName(), GraphUITheme::Drawer::rowBackground().name(),
                                 GraphUITheme::Drawer::effectBorder().name()));
}

}  // namespace fw
