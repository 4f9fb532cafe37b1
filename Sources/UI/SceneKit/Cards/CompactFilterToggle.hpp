// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <functional>

#include "UI/Controls/CardIconButton.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw {

/// One effect of a chain as a round toggle: its symbol in the slot's colour while it plays, grey on a
/// dark disc while bypassed; grows a little while hovered. A click calls `action`.
/// Thread: GUI thread.
class CompactFilterToggle final : public CardIconButton {
public:
    /// The toggle's width and height.
    static constexpr double side = 30;

    CompactFilterToggle(PatchSnapshot::Slot slot, QColor color, std::function<void()> action,
                        QWidget* parent = nullptr);
    void setSlot(PatchSnapshot::Slot slot, QColor color, std::function<void()> action);
    const PatchSnapshot::Slot& slot() const noexcept { return slot_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PatchSnapshot::Slot slot_;
    QColor color_;
    std::function<void()> action_;
};

}  // namespace fw
