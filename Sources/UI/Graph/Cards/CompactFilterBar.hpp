// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "App/PatchModel/FilterChain.hpp"
#include "UI/Controls/CardIconButton.hpp"

class QHBoxLayout;
class QScrollArea;

namespace fw {

/// One effect of a chain as a round toggle: its symbol in the slot's colour while it plays, grey on a
/// dark disc while bypassed; grows a little while hovered. A click calls `action`.
/// Thread: GUI thread.
class CompactFilterToggle final : public CardIconButton {
public:
    CompactFilterToggle(FilterSlot slot, QColor color, std::function<void()> action,
                        QWidget* parent = nullptr);
    void setSlot(FilterSlot slot, QColor color, std::function<void()> action);
    const FilterSlot& slot() const noexcept { return slot_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FilterSlot slot_;
    QColor color_;
    std::function<void()> action_;
};

/// The chain card's row of its effects' toggles, one after another with a chevron between them, in a
/// capsule that scrolls sideways when they do not fit; from five effects on its trailing edge fades.
/// Toggles are kept while the chain keeps its effects in the same order.
/// Thread: GUI thread.
class CompactFilterBar final : public QWidget {
public:
    using OnToggle = std::function<void(const UUID& slotID)>;

    CompactFilterBar(const std::vector<FilterSlot>& slots, OnToggle onToggle, QWidget* parent = nullptr);
    void setSlots(const std::vector<FilterSlot>& slots, OnToggle onToggle);
    const std::vector<CompactFilterToggle*>& toggles() const noexcept { return toggles_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollArea* scroll_;
    QWidget* row_;
    std::vector<CompactFilterToggle*> toggles_;
};

}  // namespace fw
