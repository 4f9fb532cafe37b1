// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>

#include "UI/SceneKit/Cards/EndpointCardValues.hpp"

namespace fw {

/// A small pill button of a card's status row ("48 kHz", "Exklusiv"): its text in IBM Plex Mono 9 bold,
/// 7 points in from the sides and 3 from top and bottom, on a capsule with a fill and an outline; a
/// click calls the pill's action.
/// Thread: GUI thread.
class CardPillButton final : public QAbstractButton {
public:
    explicit CardPillButton(CardPill pill, QWidget* parent = nullptr);
    void setPill(CardPill pill);
    const CardPill& pill() const noexcept { return pill_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CardPill pill_;
};

}  // namespace fw
