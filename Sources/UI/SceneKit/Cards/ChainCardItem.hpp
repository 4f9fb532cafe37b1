// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>

#include "Foundation/Subscription.hpp"
#include "Foundation/UUID.hpp"
#include "UI/SceneKit/Cards/CardMeter.hpp"
#include "UI/SceneKit/Cards/GraphCardShellItem.hpp"
#include "UI/SceneKit/Cards/RenameDraft.hpp"

namespace fw {

class CardIconTile;
class CompactFilterBar;
class GraphCardStatusModule;
class MarqueeText;
class PatchViewFeed;
class RenameField;

/// The card of a filter chain: its name (renamed in place by a double click), a bypass toggle per
/// effect, the chain's switch and gain on its status tile and meter, and its two cable ports. Every
/// gesture is one store operation; the card follows only the changes of its chain (and of the sources
/// routed through it).
/// Thread: main queue.
class ChainCardItem final : public GraphCardShellItem {
public:
    struct Context {
        /// The meter below the card and a lower header (the graph flows to the right).
        bool horizontalMeter = false;
        GraphCardDensity density = GraphCardDensity::full;
        /// The inspector shows this chain.
        bool isSelected = false;
        /// Asks the host to open the chain in the inspector; the card never names a slot.
        std::function<void(std::optional<UUID> slot)> onOpen;
        /// Moves only the port anchors.
        bool collapsed = false;
    };

    /// `index` is the chain's place in the patch: its ports are "ch<index>.in" and "ch<index>.out".
    ChainCardItem(PatchViewFeed& feed, UUID chainID, int index, Context context,
                  QGraphicsItem* parent = nullptr);
    ~ChainCardItem() override;

    const UUID& chainID() const noexcept { return chainID_; }
    void setIndex(int index);
    void setContext(Context context);
    const Context& context() const noexcept { return context_; }
    void refresh() override;

    // The parts, for tests.
    CompactFilterBar* filterBar() const noexcept { return bar_; }
    GraphCardStatusModule* statusModule() const noexcept { return module_; }
    const RenameDraft& rename() const noexcept { return rename_; }
    RenameField* renameField() const noexcept { return field_; }
    MeterStripView* meter() const noexcept { return meter_.strip(); }
    void beginRename();

private:
    class Title;

    void commitRename(std::optional<std::string> name);
    void showTitle(const std::string& name, bool minimal);

    PatchViewFeed& feed_;
    std::optional<float> previewGain_;  // the gain a held fader plays, not stored yet
    UUID chainID_;
    int index_;
    Context context_;
    Subscription changes_;
    bool shown_ = false;
    GraphCardDensity density_ = GraphCardDensity::full;
    RenameDraft rename_{RenameDraft::FocusLoss::commits};

    CardIconTile* tile_ = nullptr;
    Title* title_ = nullptr;
    RenameField* field_ = nullptr;
    GraphCardStatusModule* module_ = nullptr;
    QWidget* content_ = nullptr;
    CompactFilterBar* bar_ = nullptr;
    CardMeter meter_;
};

}  // namespace fw
