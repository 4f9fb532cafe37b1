// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>

#include "UI/Controls/CardIconButton.hpp"

namespace fw {

/// The round on/off switch of a card, a drawer slot, a sidebar row or a lane foot: a dark disc with a
/// ring and the "power" symbol, green while on, red while off; it grows to 1.035 while hovered. A
/// click calls `onTap`; the host flips the state in the store and builds the button with it again.
/// Thread: GUI thread.
class PowerButton final : public CardIconButton {
public:
    PowerButton(bool isOn, std::function<void()> onTap, double size = 38, QWidget* parent = nullptr);

    void setOn(bool isOn);
    bool isOn() const noexcept { return isOn_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isOn_;
};

}  // namespace fw
