// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/CompactFilterBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "UI/Foundation/QtText.hpp"
#include "UI/SceneKit/Cards/ChainCard.hpp"
#include "UI/SceneKit/Cards/GraphCardShellItem.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Shows a chain's effects as a row of toggles with chevrons between them, inside a capsule,
// scrolling when the row is too wide. setSlots updates the toggles in place while the slot ids and
// their order stay the same, and otherwise rebuilds the row. A rebuild and a resize both end in
// fitRow, which takes the gap from ChainCard and decides on the fade. The capsule is painted by
// the bar itself, below the transparent scroll area, and the fade lies above it.
constexpr double toggleSide = CompactFilterToggle::side;
constexpr int barHeight = 40;

// The small arrow between two toggles.
class ChevronMark final : public QWidget {
public:
    // The width of 8 is the one ChainCard::barSpacing counts for a chevron; change both together.
    ChevronMark() { setFixedSize(8, static_cast<int>(toggleSide)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, QRectF(0, (height() - 8) / 2.0, 8, 8), "chevron.right",
                       Color::withOpacity(Color::fwMuted(), 0.72));
    }
};

// Used for the capsule and for the fade's colour, which must agree or the fade would show as a
// patch.
QColor capsuleFill() { return Color::withOpacity(Qt::black, 0.28); }

// The capsule within its border.
QPainterPath capsuleInside(QRectF rect) {
    QPainterPath path;
    // One unit in from each side, so the fade does not paint over the outline.
    const QRectF inside = rect.adjusted(1, 1, -1, -1);
    path.addRoundedRect(inside, inside.height() / 2, inside.height() / 2);
    return path;
}

// The row's trailing edge fading into the capsule, drawn over it in the colour the capsule shows on the
// card. Not a graphics effect: an effect's picture of a widget in a card is taken unscaled, and below
// 100 % the chips were cut off or not drawn at all.
class FadingEnd final : public QWidget {
public:
    // Lets clicks through to the toggles that lie under the fade.
    explicit FadingEnd(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(capsuleInside(rect()));
        const QColor fill = capsuleFill();
        const QColor plate = GraphCardShellItem::plateColor();
        // Ordinary alpha blending per channel: with a black fill at 0.28, a plate channel of 0.5
        // becomes 0.5 * 0.72 = 0.36. The result is opaque and so can cover the toggles fully.
        const auto over = [&](double a, double b) { return a * fill.alphaF() + b * (1 - fill.alphaF()); };
        QColor ground = QColor::fromRgbF(static_cast<float>(over(fill.redF(), plate.redF())),
                                         static_cast<float>(over(fill.greenF(), plate.greenF())),
                                         static_cast<float>(over(fill.blueF(), plate.blueF())));
        // The last 14 % of the width: in a bar of 200 the fade runs from 172 to 200.
        const double from = width() * 0.86;
        QLinearGradient fade(from, 0, width(), 0);
        fade.setColorAt(1, ground);
        // The opaque stop is already set, so this changes only the start: the same colour, fully
        // transparent.
        ground.setAlpha(0);
        fade.setColorAt(0, ground);
        painter.fillRect(QRectF(from, 0, width() - from, height()), fade);
    }
};

}  // namespace

CompactFilterBar::CompactFilterBar(const std::vector<PatchSnapshot::Slot>& slots, OnToggle onToggle, QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), row_(new QWidget()) {
    auto* layout = new QHBoxLayout(row_);
    // The 5 at left and right is the inset barSpacing counts; above and below it leaves 30 of the
    // bar's height of 40.
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(ChainCard::barSpacingFull);
    row_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->setWidget(row_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own width instead of the viewport's, which is what lets it scroll; fitRow
    // has to size it.
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    // Made before setSlots, whose fitRow already uses it.
    fade_ = new FadingEnd(this);
    setFixedHeight(barHeight);
    setSlots(slots, std::move(onToggle));
}

QSize CompactFilterBar::sizeHint() const {
    // The row's width at its current gap, so the hint shrinks and grows with what fitRow chose.
    return {row_->sizeHint().width(), barHeight};
}

void CompactFilterBar::setSlots(const std::vector<PatchSnapshot::Slot>& slots, OnToggle onToggle) {
    // The sizes are compared first because std::equal reads as many toggles as there are slots.
    const bool same = slots.size() == toggles_.size() &&
                      std::equal(slots.begin(), slots.end(), toggles_.begin(),
                                 [](const PatchSnapshot::Slot& slot, const CompactFilterToggle* t) {
                                     return t->slot().id == slot.id;
                                 });
    const auto actionFor = [&onToggle](const UUID& id) {
        // Each action owns a copy of the callback and of the id, as it outlives this call.
        return [onToggle, id] {
            if (onToggle) onToggle(id);
        };
    };
    if (same) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            toggles_[i]->setSlot(slots[i], ChainCard::slotColor(i), actionFor(slots[i].id));
        // The same number of toggles takes the same width, so the row need not be fitted again.
        return;
    }
    // Later, not now: one of the old toggles may be handling the click that led here.
    for (QWidget* child : row_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Out of the layout now, so widgets still waiting for deletion take no room in the new
        // row. The search covers the chevrons too, which toggles_ does not hold.
        row_->layout()->removeWidget(child);
        child->hide();
        child->deleteLater();
    }
    toggles_.clear();
    auto* layout = static_cast<QHBoxLayout*>(row_->layout());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (i >= 1) {
            auto* chevron = new ChevronMark();
            layout->addWidget(chevron);
            chevron->show();
        }
        auto* toggle = new CompactFilterToggle(slots[i], ChainCard::slotColor(i), actionFor(slots[i].id));
        layout->addWidget(toggle);
        // A layout leaves hidden widgets out of its size, so the new ones are shown before fitRow
        // measures the row.
        toggle->show();
        toggles_.push_back(toggle);
    }
    fitRow();
}

void CompactFilterBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The fade is in no layout and must follow the bar's size by hand.
    fade_->setGeometry(rect());
    fitRow();
}

void CompactFilterBar::fitRow() {
    // The gaps narrow until every toggle shows whole; from five effects that still do not fit, the
    // trailing edge fades out over the ones beyond it.
    const auto spacing = ChainCard::barSpacing(toggles_.size(), width());
    // Five toggles in a width of 200 get a gap of 1: 160 + 4 * 10 = 200. At 190 none fits, so the
    // row goes back to 4, is 224 wide and scrolls under the fade.
    row_->layout()->setSpacing(spacing.value_or(ChainCard::barSpacingFull));
    // Needed after each change of gap or content, since the scroll area does not resize the row.
    row_->adjustSize();
    fade_->setVisible(ChainCard::barFades(toggles_.size(), spacing.has_value()));
    fade_->raise();
}

void CompactFilterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a unit in, so the outline of width 1 lies wholly inside the widget and is not cut at
    // the edge.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Color::withOpacity(Qt::white, 0.11), 1));
    painter.setBrush(capsuleFill());
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

}  // namespace fw
