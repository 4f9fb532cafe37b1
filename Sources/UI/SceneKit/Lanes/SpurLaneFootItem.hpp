// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsObject>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Subscription.hpp"
#include "UI/SceneKit/Cards/CardMeter.hpp"
#include "UI/SceneKit/Cards/DeferredRefresh.hpp"
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/Cards/GraphHoverTracker.hpp"
#include "UI/SceneKit/Cards/RenameDraft.hpp"
#include "UI/SceneKit/Lanes/LaneFoot.hpp"

class QGraphicsProxyWidget;
class QMenu;

namespace fw {

class CardCloseButton;
class GraphSettingsButton;
class PatchViewFeed;
class PowerButton;
class RenameField;

/// The control card of one lane of the patch's own device: its name (renamed in place by a double
/// click; Escape keeps the old name, the field stays open when the keyboard leaves it), where it goes,
/// its volume as percent and dB, its on/off switch, an optional settings button, its stereo meter whose
/// line sets the lane's gain, a context menu, and on the last lane a close button that removes it.
/// Every gesture is one store operation (a drag on the meter is heard as it goes and stored when let go);
/// the foot follows only its lane's changes.
/// Thread: main queue.
class SpurLaneFootItem final : public QGraphicsObject {
public:
    struct Context {
        /// Kept for the host; the drawing does not depend on it.
        bool horizontalMeter = false;
        /// Full density: the meter at the trailing side instead of the bottom.
        bool trailingMeter = false;
        std::function<void()> onOpenSettings;
        bool settingsSelected = false;
        GraphCardDensity density = GraphCardDensity::full;
    };

    SpurLaneFootItem(PatchViewFeed& feed, int pair, Context context, QGraphicsItem* parent = nullptr);
    ~SpurLaneFootItem() override;

    int pair() const noexcept { return pair_; }
    void setSize(QSizeF size);
    void setContext(Context context);
    const Context& context() const noexcept { return context_; }
    void refresh();
    bool isRefreshPending() const noexcept { return refresh_.isPending(); }

    QRectF boundingRect() const override { return {QPointF(), size_}; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The parts, for tests.
    void beginRename();
    const RenameDraft& rename() const noexcept { return rename_; }
    RenameField* renameField() const noexcept { return field_; }
    PowerButton* powerButton() const noexcept { return power_; }
    CardCloseButton* closeButton() const noexcept { return close_; }
    GraphSettingsButton* settingsButton() const noexcept { return settings_; }
    MeterStripView* meter() const noexcept { return meter_.strip(); }
    bool isHovered() const noexcept { return hovered_; }
    std::unique_ptr<QMenu> makeMenu();
    const LaneFoot::Parts& parts() const noexcept { return parts_; }

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    class NameLabel;

    void place();
    void toggleMute();
    void removeLane();
    void commitRename();

    PatchViewFeed& feed_;
    int pair_;
    Context context_;
    Subscription changes_;
    DeferredRefresh refresh_;
    QSizeF size_{360, 175};
    LaneFoot::Parts parts_;
    RenameDraft rename_{RenameDraft::FocusLoss::keepsEditing};
    bool hovered_ = false;
    GraphHoverTracker hover_;
    GraphCardDensity builtDensity_ = GraphCardDensity::full;
    std::optional<float> previewGain_;

    QGraphicsProxyWidget* proxy_ = nullptr;
    QWidget* container_ = nullptr;
    NameLabel* name_ = nullptr;
    RenameField* field_ = nullptr;
    PowerButton* power_ = nullptr;
    CardCloseButton* close_ = nullptr;
    QGraphicsProxyWidget* gearProxy_ = nullptr;
    GraphSettingsButton* settings_ = nullptr;
    CardMeter meter_;
};

}  // namespace fw
