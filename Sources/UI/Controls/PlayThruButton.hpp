// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>

#include "UI/Controls/CardIconButton.hpp"

namespace fw {

/// The small square toggle for hearing oneself directly in the audio device: the "ear" symbol on the
/// accent (on) or on the accent at 16 % (off); each click writes the opposite of the bound value.
/// Thread: GUI thread.
class PlayThruButton final : public CardIconButton {
public:
    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    PlayThruButton(Binding isOn, double size = 30, QWidget* parent = nullptr);

    /// Shows the bound value again (the host calls it when the value changed elsewhere).
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Binding isOn_;
};

}  // namespace fw
