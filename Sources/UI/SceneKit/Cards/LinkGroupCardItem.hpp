// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>

#include <QGraphicsObject>
#include <functional>
#include <memory>

#include "Foundation/Subscription.hpp"
#include "Foundation/UUID.hpp"
#include "UI/SceneKit/Cards/CardMeter.hpp"
#include "UI/SceneKit/Cards/DeferredRefresh.hpp"
#include "UI/SceneKit/Cards/LinkGroupCard.hpp"

class QGraphicsProxyWidget;
class QMenu;

namespace fw {

class CardSymbolButton;
class GraphSettingsButton;
class PatchViewFeed;

/// The strip of a link group beside or above its member cards: the group's name, its gain as a
/// percentage, a mute button, a settings button, the members' meter whose line sets the group's gain,
/// and a chevron that folds the members into the strip; its context menu mutes, resets, removes
/// members and dissolves the group. Every gesture is one store operation.
/// Thread: main queue.
class LinkGroupCardItem final : public QGraphicsObject {
public:
    struct Context {
        /// Upright beside members standing in a row (the graph flows down), else lying above them.
        bool vertical = true;
        /// The lying strip's width.
        double length = 360;
        std::function<void()> onOpenSettings;
        bool settingsSelected = false;
    };

    LinkGroupCardItem(PatchViewFeed& feed, UUID groupID, Context context, QGraphicsItem* parent = nullptr);
    ~LinkGroupCardItem() override;

    const UUID& groupID() const noexcept { return groupID_; }
    void setContext(Context context);
    const Context& context() const noexcept { return context_; }
    void refresh();
    bool isRefreshPending() const noexcept { return refresh_.isPending(); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The parts, for tests.
    std::unique_ptr<QMenu> makeMenu() const;
    CardSymbolButton* chevron() const noexcept { return chevron_; }
    CardSymbolButton* muteButton() const noexcept { return mute_; }
    GraphSettingsButton* settingsButton() const noexcept { return settings_; }
    MeterStripView* meter() const noexcept { return meter_.strip(); }
    /// Where its parts stand, with its gain text as drawn now.
    const LinkGroupCard::Parts& parts() const noexcept { return parts_; }

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

private:
    void place();

    PatchViewFeed& feed_;
    UUID groupID_;
    Context context_;
    Subscription changes_;
    std::optional<float> previewGain_;  // the gain a held fader plays, not stored yet
    DeferredRefresh refresh_;
    QSizeF size_;
    LinkGroupCard::Parts parts_;

    QGraphicsProxyWidget* proxy_ = nullptr;
    QWidget* container_ = nullptr;
    CardSymbolButton* chevron_ = nullptr;
    CardSymbolButton* mute_ = nullptr;
    QGraphicsProxyWidget* gearProxy_ = nullptr;
    GraphSettingsButton* settings_ = nullptr;
    CardMeter meter_;
};

}  // namespace fw
