// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsEffect>

#include "UI/SceneKit/Cards/CardDimming.hpp"

namespace fw {

/// Draws a widget of a card with the card's dimming: its colours desaturated and its opacity lowered.
/// While the dimming is none it draws the widget as it is, at no cost.
/// Thread: GUI thread.
class DimEffect final : public QGraphicsEffect {
public:
    explicit DimEffect(QObject* parent = nullptr);
    void setDimming(CardDimming dimming);
    const CardDimming& dimming() const noexcept { return dimming_; }

protected:
    void draw(QPainter* painter) override;

private:
    CardDimming dimming_;
};

}  // namespace fw
