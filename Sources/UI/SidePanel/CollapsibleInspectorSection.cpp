// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/CollapsibleInspectorSection.hpp"

#include <QGraphicsOpacityEffect>
#include <cmath>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// The heading row: the chevron, turned down while unfolded, and the title, all in the accent; the whole
// row is the button.
class Header final : public QPushButton {
public:
    // Text and font are kept in the button itself, because sizeHint() measures with them and
    // paintEvent() draws with them.
    Header(const std::string& title, QWidget* parent) : QPushButton(parent) {
        setText(qs(title));
        QFont font = FerrowaveBrand::mono(10.5, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        setFont(font);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    /// The chevron's turn: 0 pointing right, 1 pointing down.
    double turn = 0;
    // The 15 is where paintEvent() starts the title, after the 9 wide chevron and a gap of 6;
    // change both together. A title 80 wide gives a hint of 95.
    QSize sizeHint() const override {
        return {15 + QFontMetrics(font()).horizontalAdvance(text()), QFontMetrics(font()).height() + 2};
    }

protected:
    // Does not call the base class, so none of the button's usual look is drawn.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = Color::fwAccent();
        painter.save();
        // The origin moves to the chevron's centre so that it turns on the spot: a turn of 0.5 is
        // 45 degrees. The restore below keeps the title from being rotated too.
        painter.translate(4.5, height() / 2.0);
        painter.rotate(90 * turn);
        Symbols::paint(painter, QRectF(-4.5, -4.5, 9, 9), "chevron.right", accent);
        painter.restore();
        painter.setFont(font());
        painter.setPen(accent);
        painter.drawText(QRectF(15, 0, width() - 15, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

}  // namespace

CollapsibleInspectorSection::CollapsibleInspectorSection(std::string title, Content content, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), makeContent_(std::move(content)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    header_ = new Header(title_, this);
    column_->addWidget(header_);
    connect(header_, &QPushButton::clicked, this, [this] { setExpanded(!isExpanded()); });
    fold_.setDuration(180);
    fold_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&fold_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { showOpenness(value.toDouble()); });
    // Qt emits finished when the animation reaches its end, not when it is stopped midway, so a
    // fold that is reversed does not settle in between.
    connect(&fold_, &QVariantAnimation::finished, this, [this] { settle(); });
    paintHeader();
}

std::string CollapsibleInspectorSection::headerHelp(bool expanded) {
    return localized(expanded ? "Liste einklappen" : "Liste ausklappen");
}

void CollapsibleInspectorSection::setTitle(const std::string& title) {
    if (title == title_) return;
    title_ = title;
    header_->setText(qs(title_));
    // The header's size hint depends on the title, so the layout has to ask for it again.
    header_->updateGeometry();
}

// Null as soon as closing begins, although the widget itself lives on until settle().
QWidget* CollapsibleInspectorSection::content() const noexcept { return expanded_ ? content_ : nullptr; }

double CollapsibleInspectorSection::openness() const {
    if (fold_.state() == QAbstractAnimation::Running) return fold_.currentValue().toDouble();
    return expanded_ ? 1 : 0;
}

// Turns the fold around from wherever it stands. Closed again when 0.4 open, it runs from 0.4 to
// 0, still over the full duration.
void CollapsibleInspectorSection::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    // Read before expanded_ changes: at rest openness() answers from that flag and would otherwise
    // already give the target, leaving nothing to animate.
    const double from = openness();
    expanded_ = expanded;
    // Content still closing is opened again as it is.
    if (expanded && !content_) {
        content_ = makeContent_ ? makeContent_(this) : new QWidget(this);
        column_->addWidget(content_);
    }
    // settle() removes the effect once the section is open, so closing needs a new one; a fold
    // reversed midway keeps the one it has.
    if (content_ && !content_->graphicsEffect()) content_->setGraphicsEffect(new QGraphicsOpacityEffect(content_));
    paintHeader();
    fold_.stop();
    fold_.setStartValue(from);
    fold_.setEndValue(expanded ? 1.0 : 0.0);
    // Applied before the animation's first step, so newly made content does not appear at full
    // height for a moment.
    showOpenness(from);
    fold_.start();
}

void CollapsibleInspectorSection::showOpenness(double openness) {
    // The cast is unchecked and relies on the constructor having made header_ a Header.
    static_cast<Header*>(header_)->turn = openness;
    header_->update();
    if (!content_) return;
    // The content opens downwards from the header and fades in as it goes.
    content_->setMaximumHeight(static_cast<int>(std::lround(openness * content_->sizeHint().height())));
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(content_->graphicsEffect())) fade->setOpacity(openness);
}

void CollapsibleInspectorSection::settle() {
    showOpenness(expanded_ ? 1 : 0);
    if (!content_) return;
    if (expanded_) {
        // Lifts the limit set while folding; with it, content that grows later would be cut off at
        // the old height.
        content_->setMaximumHeight(QWIDGETSIZE_MAX);
        content_->setGraphicsEffect(nullptr);
        return;
    }
    content_->hide();
    content_->deleteLater();
    // Forgotten at once, though deletion comes later, so the next opening makes new content.
    content_ = nullptr;
}

void CollapsibleInspectorSection::paintHeader() {
    // The tip names what a click will do, so this must run after expanded_ has changed.
    header_->setToolTip(qs(headerHelp(isExpanded())));
    header_->update();
}

}  // namespace fw
