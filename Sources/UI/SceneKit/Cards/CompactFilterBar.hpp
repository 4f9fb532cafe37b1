// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "UI/PatchView/PatchSnapshot.hpp"
#include "UI/SceneKit/Cards/CompactFilterToggle.hpp"

class QHBoxLayout;
class QScrollArea;

namespace fw {

/// The chain card's row of its effects' toggles, one after another with a chevron between them, in a
/// capsule: the gaps narrow so that all show whole where they can; else it scrolls sideways, and from
/// five effects on its trailing edge fades.
/// Toggles are kept while the chain keeps its effects in the same order.
/// Thread: GUI thread.
class CompactFilterBar final : public QWidget {
public:
    using OnToggle = std::function<void(const UUID& slotID)>;

    CompactFilterBar(const std::vector<PatchSnapshot::Slot>& slots, OnToggle onToggle, QWidget* parent = nullptr);
    void setSlots(const std::vector<PatchSnapshot::Slot>& slots, OnToggle onToggle);
    const std::vector<CompactFilterToggle*>& toggles() const noexcept { return toggles_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Spaces the toggles to the bar's width and fades its end while some lie beyond it.
    void fitRow();

    QScrollArea* scroll_;
    QWidget* row_;
    /// The trailing edge's fade, over the row.
    QWidget* fade_;
    std::vector<CompactFilterToggle*> toggles_;
};

}  // namespace fw
