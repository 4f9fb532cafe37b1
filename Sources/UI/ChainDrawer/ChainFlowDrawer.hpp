// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "App/PatchModel/FilterChain.hpp"
#include "Foundation/UUID.hpp"
#include "UI/ChainDrawer/ChainDrawerRules.hpp"

class QBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

namespace fw {

class AddFilterMenu;
class AudioUnitNode;
class ChainFlowDrawer;
class GraphStore;
class PowerButton;

/// One slot of the flow column: its bubble in the colour of its place, its name, power and (while the
/// pointer is on it) remove button; folded, the bubble alone. A click selects it, a drag moves it.
class FlowEffectBox final : public QAbstractButton {
public:
    FlowEffectBox(ChainFlowDrawer& drawer, QWidget* parent);

    void setSlot(const FilterSlot& slot, std::size_t index, bool collapsed, bool selected, bool dragged);
    /// How much of the name and power button shows while the column folds or unfolds.
    void setFormOpacity(double opacity);
    const UUID& slotID() const noexcept { return slot_.id; }
    bool isSelected() const noexcept { return selected_; }
    bool isHovering() const noexcept { return hovering_; }
    QAbstractButton* removeButton() const { return remove_; }
    PowerButton* powerButton() const { return power_; }
    /// The bubble's colours as painted: fill, ring, symbol.
    std::vector<QColor> bubbleColors() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void arrange();

    ChainFlowDrawer& drawer_;
    FilterSlot slot_;
    std::size_t index_ = 0;
    ChainDrawerRules::FlowMetrics metrics_;
    bool selected_ = false;
    bool hovering_ = false;
    double formOpacity_ = 1;
    QPoint pressAt_;
    bool pressed_ = false;
    QAbstractButton* remove_;
    PowerButton* power_;
};

/// The chain drawer of the inspector: the chain's signal path from the sources through one box per
/// effect to the output, and the editor of the selected effect — side by side when wide (the column
/// folds to bubbles, a choice kept for every drawer), one above the other when narrow. Dragging a box
/// over another reorders the chain as the pointer goes; the running engine takes the new order once,
/// when the drag ends. Every change is an operation of the store; the drawer keeps only the drag.
/// Thread: GUI thread.
class ChainFlowDrawer final : public QWidget {
public:
    /// What the inspector hands the drawer: the pane's slot selection, the editor's height, and where
    /// to tell the editor's wish for width and the column's folding.
    struct Host {
        std::function<std::optional<UUID>()> selectedSlotID;
        std::function<void(const UUID&)> selectSlot;
        double editorHeight = 300;
        std::function<void(double)> editorWidthChanged;
        std::function<void()> flowCollapsedChanged;
    };

    ChainFlowDrawer(GraphStore& store, const UUID& chainID, Host host, QWidget* parent = nullptr);
    ~ChainFlowDrawer() override;

    /// Reads the chain again and shows it; a chain that is gone shows nothing.
    void refresh();
    void setWide(bool wide);
    bool isWide() const noexcept { return wide_; }
    /// The column as it is or is folding to (a narrow drawer is never folded).
    bool isCollapsed() const;
    /// Folds or unfolds a wide column: the choice is stored at once, the column moves there in foldSeconds.
    void toggleCollapsed();
    bool isFolding() const { return fold_.state() == QAbstractAnimation::Running; }

    /// The boxes in chain order.
    std::vector<FlowEffectBox*> boxes() const;
    QAbstractButton* collapseControl() const { return collapse_; }
    AddFilterMenu* addMenu() const { return add_; }
    /// The editor area's notice, while it shows one.
    QString notice() const;
    /// The editor area's current editor widget, or null while a notice shows.
    QWidget* editor() const { return editor_; }
    QWidget* flowColumn() const { return column_; }
    const std::optional<UUID>& draggedSlotID() const { return drag_.dragged(); }
    /// The editor's wish for width, 0 while it has none.
    double editorWidth() const noexcept { return editorWidth_; }

    // The drag of a box, in its three steps (a real drag runs them around QDrag::exec()).
    void beginDrag(const UUID& slotID);
    /// The pointer entered the box of `target`; false when the box does not take the drag.
    bool dragEntered(const UUID& target);
    void endDrag();
    /// A drag of `box`'s slot with the pointer, until it is dropped or cancelled.
    void dragBox(FlowEffectBox& box);

    void select(const UUID& slotID);
    GraphStore& store() const noexcept { return store_; }

private:
    const FilterChain* chain() const;
    std::vector<UUID> order() const;
    void arrange();
    void showColumn(const FilterChain& chain);
    void showFoldFrame(double elapsed);
    void fadeForm();
    void showEditor(const FilterChain& chain);

    GraphStore& store_;
    UUID chainID_;
    Host host_;
    bool wide_ = false;
    ChainDrawerRules::ReorderDrag drag_;
    // The fold in motion: its elapsed milliseconds, its direction and the frame shown.
    QVariantAnimation fold_;
    bool folding_ = false;
    std::optional<ChainDrawerRules::FoldFrame> frame_;

    QWidget* column_;
    QVBoxLayout* rows_;
    QSpacerItem* gap_ = nullptr;
    QWidget* header_;
    QLabel* heading_;
    QAbstractButton* collapse_;
    QWidget* sources_;
    QWidget* output_;
    AddFilterMenu* add_;
    std::map<UUID, FlowEffectBox*> boxes_;
    std::vector<QWidget*> chevrons_;
    QWidget* divider_;
    QWidget* editorArea_;
    QVBoxLayout* editorLayout_;
    QLabel* notice_ = nullptr;
    QPointer<QWidget> editor_;
    std::optional<UUID> editorSlot_;
    const AudioUnitNode* editorUnit_ = nullptr;
    double editorWidth_ = 0;
};

}  // namespace fw
