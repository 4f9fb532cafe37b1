// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QVariantAnimation>
#include <functional>
#include <string>

#include "UI/Controls/CardIconButton.hpp"

namespace fw {

/// The close cross in a card's corner: a 26-point disc (white 14 %, alert red when hovered) with the
/// "xmark" symbol and a thin outline; calls `action` once per click. Shown, it grows from 0.82 while
/// fading in (0.13 s).
/// Thread: GUI thread.
class CardCloseButton final : public CardIconButton {
public:
    CardCloseButton(const std::string& help, std::function<void()> action, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVariantAnimation appear_;
};

}  // namespace fw
