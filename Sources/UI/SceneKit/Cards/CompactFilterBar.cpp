// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/CompactFilterBar.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "UI/Foundation/QtText.hpp"
#include "UI/SceneKit/Cards/ChainCard.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

constexpr double toggleSide = CompactFilterToggle::side;
constexpr int barHeight = 40;

// The small arrow between two toggles.
class ChevronMark final : public QWidget {
public:
    ChevronMark() { setFixedSize(8, static_cast<int>(toggleSide)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, QRectF(0, (height() - 8) / 2.0, 8, 8), "chevron.right",
                       Color::withOpacity(Color::fwMuted(), 0.72));
    }
};

}  // namespace

CompactFilterBar::CompactFilterBar(const std::vector<PatchSnapshot::Slot>& slots, OnToggle onToggle, QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), row_(new QWidget()) {
    auto* layout = new QHBoxLayout(row_);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(ChainCard::barSpacingFull);
    row_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->setWidget(row_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    setFixedHeight(barHeight);
    setSlots(slots, std::move(onToggle));
}

QSize CompactFilterBar::sizeHint() const {
    return {row_->sizeHint().width(), barHeight};
}

void CompactFilterBar::setSlots(const std::vector<PatchSnapshot::Slot>& slots, OnToggle onToggle) {
    const bool same = slots.size() == toggles_.size() &&
                      std::equal(slots.begin(), slots.end(), toggles_.begin(),
                                 [](const PatchSnapshot::Slot& slot, const CompactFilterToggle* t) {
                                     return t->slot().id == slot.id;
                                 });
    const auto actionFor = [&onToggle](const UUID& id) {
        return [onToggle, id] {
            if (onToggle) onToggle(id);
        };
    };
    if (same) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            toggles_[i]->setSlot(slots[i], ChainCard::slotColor(i), actionFor(slots[i].id));
        return;
    }
    // Later, not now: one of the old toggles may be handling the click that led here.
    for (QWidget* child : row_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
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
        toggle->show();
        toggles_.push_back(toggle);
    }
    fitRow();
}

void CompactFilterBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitRow();
}

void CompactFilterBar::fitRow() {
    // The gaps narrow until every toggle shows whole; from five effects that still do not fit, the
    // trailing edge fades out over the ones beyond it.
    const auto spacing = ChainCard::barSpacing(toggles_.size(), width());
    row_->layout()->setSpacing(spacing.value_or(ChainCard::barSpacingFull));
    row_->adjustSize();
    const bool fades = ChainCard::barFades(toggles_.size(), spacing.has_value());
    if (fades == (scroll_->graphicsEffect() != nullptr)) return;
    if (fades) {
        auto* fade = new QGraphicsOpacityEffect(scroll_);
        QLinearGradient mask(0, 0, 1, 0);
        mask.setCoordinateMode(QGradient::ObjectBoundingMode);
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(0.86, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        fade->setOpacityMask(mask);
        scroll_->setGraphicsEffect(fade);
    } else {
        scroll_->setGraphicsEffect(nullptr);
    }
}

void CompactFilterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Color::withOpacity(Qt::white, 0.11), 1));
    painter.setBrush(Color::withOpacity(Qt::black, 0.28));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

}  // namespace fw
