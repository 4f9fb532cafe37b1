// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Ducking/DuckBadgePill.hpp"

#include <QPainter>
#include <cmath>

#include "App/PatchModel/LevelModel.hpp"
#include "UI/Ducking/DuckIndicators.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw {

// Shows one element's ducking badge and keeps it current. The constructor subscribes to the level
// model's badge changes and then calls follow() once to pick up a badge that already exists;
// follow() stores the new badge and triggers layout and repaint, while sizeHint() and paintEvent()
// work from that stored copy. The model is held by reference and must outlive the pill.
DuckBadgePill::DuckBadgePill(LevelModel& levels, std::string key, QWidget* parent)
    : QWidget(parent), levels_(levels), key_(std::move(key)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Needed here because follow() returns early when there is no badge, which equals the initial
    // badge_.
    setVisible(false);
    badgesChanged_ = levels_.duckBadgesChanged.connect([this](const auto&) { follow(); });
    follow();
}

void DuckBadgePill::follow() {
    auto badge = DuckIndicators::badge(levels_.duckBadges(), key_);
    // The signal covers the whole badge map, so changes to other keys end here without a new
    // layout.
    if (badge == badge_) return;
    badge_ = std::move(badge);
    setToolTip(badge_ ? qs(DuckIndicators::pillTooltip(*badge_)) : QString());
    // Hidden, the pill takes no room in its row.
    setVisible(badge_.has_value());
    updateGeometry();
    update();
}

QSize DuckBadgePill::sizeHint() const {
    switch (DuckIndicators::pillKind(badge_)) {
    case DuckIndicators::PillKind::hidden:
        return {0, 0};
    case DuckIndicators::PillKind::idle: {
        const int side = static_cast<int>(std::ceil(DuckIndicators::idleSymbolSize));
        return {side, side};
    }
    case DuckIndicators::PillKind::reduction:
        return DuckIndicators::pillSize(*badge_).toSize();
    }
    return {0, 0};
}

void DuckBadgePill::paintEvent(QPaintEvent*) {
    if (!badge_) return;
    QPainter painter(this);
    if (DuckIndicators::pillKind(badge_) == DuckIndicators::PillKind::idle)
        DuckIndicators::paintIdle(painter, QRectF(rect()));
    else
        DuckIndicators::paintPill(painter, QRectF(rect()), *badge_);
}

}  // namespace fw
