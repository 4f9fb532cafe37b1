// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <functional>

#include "UI/EffectEditors/EffectEditorRules.hpp"

namespace fw {

/// A button held from the press to the release, wherever the pointer goes in between: `held(true)` with
/// the press, `held(false)` with the release, or when the button hides while held. Each kind paints
/// itself. Thread: GUI thread.
class HoldButton : public QAbstractButton {
public:
    explicit HoldButton(std::function<void(bool)> held, QWidget* parent = nullptr);
    bool isHeld() const noexcept { return hold_.isHeld(); }

protected:
    /// Ends a hold still down; a kind whose `held` reaches its own members calls it as it goes.
    void release();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    EffectEditorRules::ABHold hold_;
};

}  // namespace fw
