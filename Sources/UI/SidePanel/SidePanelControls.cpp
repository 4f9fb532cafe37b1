// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/SidePanelControls.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// The framed row: its fill and outline drawn behind its children.
class FramedRow final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Qt paints a parent before its children, so the fill cannot cover the row's contents.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), GraphUITheme::Drawer::rowBackground());
        painter.setPen(QPen(Color::withOpacity(Color::fwAccent(), 0.3), 1));
        // The half-pixel inset puts the one-pixel line in the middle of the edge pixels. In a row
        // of 100 by 40 the outline runs from 0.5 to 99.5 and from 0.5 to 39.5; without it, part of
        // the line would fall outside the widget and be cut.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The accent colour fills %3 in both places, so a checked segment has no visible outline of its
// own. The mini form differs here only in its vertical padding, 1 instead of 3; the side padding
// is the caller's choice.
QString segmentLook(bool mini, int horizontalPadding) {
    return QStringLiteral("QPushButton { color: #F2F2F0; background: rgba(255,255,255,0.07); border: 1px solid "
                          "rgba(255,255,255,0.14); padding: %1px %2px; }"
                          "QPushButton:checked { background: %3; color: #0B0B0E; border-color: %3; }")
        .arg(mini ? 1 : 3)
        .arg(horizontalPadding)
        .arg(Color::fwAccent().name());
}

}  // namespace

namespace SidePanelControls {

// Labels draw with WindowText and buttons with ButtonText, so setting both lets one helper serve
// either kind. The palette is copied, changed and set back, which leaves its other roles alone.
void setTextColor(QWidget& widget, const QColor& color) {
    QPalette p = widget.palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    widget.setPalette(p);
}

QLabel* text(const std::string& content, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(qs(content), parent);
    label->setFont(font);
    setTextColor(*label, color);
    return label;
}

// Adds a titled box to the column and returns it for the caller to append its rows. The column
// owns the box from addLayout() on. The title has to stay the first item, because sectionHeading()
// looks for it there.
QVBoxLayout* section(QVBoxLayout& column, const std::string& heading, QWidget* parent) {
    auto* box = new QVBoxLayout;
    box->setSpacing(8);
    box->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(qs(heading), parent);
    QFont font = FerrowaveBrand::mono(10.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    title->setFont(font);
    setTextColor(*title, Color::fwAccent());
    box->addWidget(title);
    column.addLayout(box);
    return box;
}

QLabel* emptyBox(const std::string& message, QWidget* parent) {
    auto* label = new QLabel(qs(message), parent);
    label->setFont(FerrowaveBrand::systemFont(10.5));
    label->setWordWrap(true);
    label->setContentsMargins(10, 10, 10, 10);
    // A QLabel does not fill its background by itself; without this the Window colour set below
    // would not show.
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, GraphUITheme::Drawer::emptyBackground());
    p.setColor(QPalette::WindowText, GraphUITheme::Drawer::secondaryText());
    label->setPalette(p);
    return label;
}

QLabel* caption(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(qs(text), parent);
    label->setFont(FerrowaveBrand::mono(8, QFont::Bold));
    setTextColor(*label, GraphUITheme::Drawer::secondaryText());
    return label;
}

QWidget* framedRow(QWidget* parent) { return new FramedRow(parent); }

// Takes a layout made by section(). The first item is used without a null check, so an empty
// layout must not be passed.
QLabel* sectionHeading(QVBoxLayout& section) { return qobject_cast<QLabel*>(section.itemAt(0)->widget()); }

QLabel* label(const std::string& text, double size, QWidget* parent) {
    auto* label = new QLabel(qs(text), parent);
    label->setFont(FerrowaveBrand::systemFont(size));
    setTextColor(*label, GraphUITheme::Drawer::primaryText());
    return label;
}

// Starts without text; the caller sets it whenever the value changes. The fixed width keeps the
// neighbours in place as the text changes.
QLabel* valueText(int width, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(FerrowaveBrand::mono(9));
    label->setFixedWidth(width);
    label->setAlignment(alignment | Qt::AlignVCenter);
    setTextColor(*label, GraphUITheme::Drawer::primaryText());
    return label;
}

QLabel* note(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(qs(text), parent);
    label->setFont(FerrowaveBrand::systemFont(10));
    label->setWordWrap(true);
    setTextColor(*label, Color::fwMuted());
    return label;
}

}  // namespace SidePanelControls

InspectorSwitch::InspectorSwitch(const std::string& label, bool small, QWidget* parent)
    : QAbstractButton(parent), small_(small) {
    setText(qs(label));
    // Being checkable makes a click flip the state and lets clicked carry the new state, which the
    // inspectors pass on to the store.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(FerrowaveBrand::systemFont(small ? 11 : 11.5, small ? QFont::Normal : QFont::Medium));
    // Taken from the text as it is now; a later setText() does not change it.
    setAccessibleName(text());
}

QSize InspectorSwitch::track() const { return small_ ? QSize(26, 15) : QSize(34, 20); }

// The gap of 8 between track and text must match the one in paintEvent(). A small switch with a
// text 60 wide asks for 26 + 8 + 60 = 94, one without text for 26.
QSize InspectorSwitch::sizeHint() const {
    const QFontMetrics metrics(font());
    const int textWidth = text().isEmpty() ? 0 : 8 + metrics.horizontalAdvance(text());
    return {track().width() + textWidth, std::max(track().height(), metrics.height()) + 2};
}

void InspectorSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize t = track();
    // Centred in the widget's height, and half a pixel in from the left so that the outline is not
    // cut. At height 17 the small track of 15 starts at y = 1.
    const QRectF box(0.5, (height() - t.height()) / 2.0, t.width() - 1, t.height());
    const double radius = box.height() / 2;
    painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
    painter.setBrush(isChecked() ? Color::fwAccent() : QColor(255, 255, 255, 46));
    painter.drawRoundedRect(box, radius, radius);
    const double knob = box.height() - 4;
    // The knob keeps 2 pixels from the track's edge on either side. On the small track it is 15 -
    // 4 = 11 wide and its left edge moves from 2.5 when off to 25.5 - 2 - 11 = 12.5 when on.
    const double x = isChecked() ? box.right() - 2 - knob : box.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::fwPaper());
    painter.drawEllipse(QRectF(x, box.top() + 2, knob, knob));
    if (text().isEmpty()) return;
    painter.setFont(font());
    painter.setPen(GraphUITheme::Drawer::primaryText());
    painter.drawText(QRectF(t.width() + 8, 0, width() - t.width() - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

InspectorSegments::InspectorSegments(const std::string& accessibleName, std::vector<Segment> segments, bool mini,
                                     QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), group_(new QButtonGroup(this)), mini_(mini) {
    setAccessibleName(qs(accessibleName));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString look = segmentLook(mini, mini ? 6 : 10);
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        auto* button = new QPushButton(qs(segments_[i].label), this);
        button->setCheckable(true);
        button->setFont(FerrowaveBrand::systemFont(mini ? 10 : 11.5, QFont::Medium));
        button->setStyleSheet(look);
        button->setCursor(Qt::PointingHandCursor);
        // The button's id is its index in segments_. setShown(), shown() and choose() all rely on
        // this, so the list must not be reordered after construction.
        group_->addButton(button, static_cast<int>(i));
        row->addWidget(button);
    }
    // The group sends idClicked for clicks, not for setChecked(). setShown() can therefore mark a
    // segment without calling onChoose, which may also be unset.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (onChoose) onChoose(segments_[static_cast<std::size_t>(id)].value);
    });
}

void InspectorSegments::fillWidth() {
    // Each segment keeps room for its text; what is left is shared evenly.
    auto* row = static_cast<QHBoxLayout*>(layout());
    for (int i = 0; i < row->count(); ++i) row->setStretch(i, 1);
    // The side padding drops from 10, or 6 in the mini form, to 4, because the stretch now
    // supplies the width.
    const QString look = segmentLook(mini_, 4);
    for (QAbstractButton* button : group_->buttons()) button->setStyleSheet(look);
}

// Checking the match also unchecks the former button, as the group is exclusive.
void InspectorSegments::setShown(const std::string& value) {
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i].value == value) return group_->button(static_cast<int>(i))->setChecked(true);
    // No segment: none checked.
    group_->setExclusive(false);
    for (QAbstractButton* button : group_->buttons()) button->setChecked(false);
    group_->setExclusive(true);
}

std::string InspectorSegments::shown() const {
    // The id is -1 when no segment is checked, and the answer is then an empty string.
    const int id = group_->checkedId();
    return id < 0 ? std::string() : segments_[static_cast<std::size_t>(id)].value;
}

// Goes through click() and so acts like the user: the segment is checked and onChoose is called,
// unlike with setShown(). A value without a segment changes nothing.
void InspectorSegments::choose(const std::string& value) {
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i].value == value) return group_->button(static_cast<int>(i))->click();
}

}  // namespace fw
