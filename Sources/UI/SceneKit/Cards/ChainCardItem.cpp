// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/ChainCardItem.hpp"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/Controls/GraphCardStatusModule.hpp"
#include "UI/Controls/MarqueeText.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Meters/HeldGain.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/PatchView/PortRef.hpp"
#include "UI/SceneKit/Cards/CardIconTile.hpp"
#include "UI/SceneKit/Cards/CardStoreActions.hpp"
#include "UI/SceneKit/Cards/ChainCard.hpp"
#include "UI/SceneKit/Cards/CompactFilterBar.hpp"
#include "UI/SceneKit/Cards/EndpointCardValues.hpp"
#include "UI/SceneKit/Cards/GainText.hpp"
#include "UI/SceneKit/Cards/RenameField.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// The chain's name as a ticker, or the field it is renamed in; a double click on the ticker starts
// renaming.
class ChainCardItem::Title final : public QWidget {
public:
    // Ticker and field share one layout and the field starts hidden, so they take turns in the
    // same place.
    Title(const QFont& font, std::function<void()> onDoubleClick, RenameField::Callbacks rename)
        : marquee_(new MarqueeText({}, font, Color::fwPaper(), 28, this)),
          field_(new RenameField(uiText("Name"), font, Color::fwPaper(), std::move(rename), this)),
          onDoubleClick_(std::move(onDoubleClick)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(marquee_);
        layout->addWidget(field_);
        field_->hide();
    }

    RenameField* field() const noexcept { return field_; }

    // The ticker's text is set on each call, the field's only when renaming starts. The early
    // return matters: a refresh in the middle of typing would otherwise reset the text, the
    // selection and the cursor.
    void show(const std::string& name, const RenameDraft& rename) {
        marquee_->setText(name);
        if (rename.isRenaming() == field_->isVisible()) return;
        marquee_->setVisible(!rename.isRenaming());
        field_->setVisible(rename.isRenaming());
        if (rename.isRenaming()) {
            field_->setText(qs(rename.draft()));
            field_->selectAll();
            field_->setFocus();
        }
    }

    // The ticker's size in both states, so the title asks for the same room while it is being
    // renamed.
    QSize sizeHint() const override { return marquee_->sizeHint(); }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        event->accept();
        // A copy, so the callback stays alive even if running it replaces this title.
        if (const auto begin = onDoubleClick_) begin();
    }

private:
    MarqueeText* marquee_;
    RenameField* field_;
    std::function<void()> onDoubleClick_;
};

// Subscribes to the feed, then builds the card at once instead of scheduling it, so its parts
// exist on return if the snapshot has the chain. The feed is held by reference and must outlive
// the card.
ChainCardItem::ChainCardItem(PatchViewFeed& feed, UUID chainID, int index, Context context,
                             QGraphicsItem* parent)
    : GraphCardShellItem(parent),
      feed_(feed),
      chainID_(chainID),
      index_(index),
      context_(std::move(context)),
      meter_(feed.store().levels()) {
    changes_ = feed_.changed.connect([this](const ViewChange& change) {
        if (change.touches(ElementRef::chain(chainID_))) scheduleRefresh();
    });
    refresh();
}

ChainCardItem::~ChainCardItem() = default;

void ChainCardItem::setIndex(int index) {
    if (index == index_) return;
    // The port keys contain the index, so a new place needs a refresh to register the ports under
    // their new keys.
    index_ = index;
    scheduleRefresh();
}

void ChainCardItem::setContext(Context context) {
    // No test for equality: the context holds a std::function, which cannot be compared.
    context_ = std::move(context);
    scheduleRefresh();
}

// Starts the draft from the name in the snapshot and switches the title directly, without waiting
// for a refresh. Does nothing once the chain is gone.
void ChainCardItem::beginRename() {
    const PatchSnapshot::Chain* chain = feed_.snapshot().chain(chainID_);
    if (!chain) return;
    rename_.begin(chain->name);
    if (title_) title_->show(chain->name, rename_);
}

void ChainCardItem::commitRename(std::optional<std::string> name) {
    // No name means there is nothing to store; the refresh still follows, as it brings the ticker
    // back in place of the field.
    if (name) feed_.store().renameChain(chainID_, *name);
    scheduleRefresh();
}

void ChainCardItem::showTitle(const std::string& name, bool minimal) {
    // The font is fixed when a Title is made, so going to or from the minimal density needs a new
    // one. The test compares with the density shown last, so refresh() must not update density_
    // before this call.
    if (!title_ || minimal != (density_ == GraphCardDensity::minimal) || !shown_) {
        RenameField::Callbacks callbacks;
        callbacks.onReturn = [this] { commitRename(rename_.commit()); };
        callbacks.onEscape = [this] {
            rename_.cancel();
            scheduleRefresh();
        };
        callbacks.onFocusLost = [this] { commitRename(rename_.focusLost()); };
        title_ = new Title(
            FerrowaveBrand::sans(minimal ? 17 : 24, QFont::Bold), [this] { beginRename(); },
            std::move(callbacks));
        field_ = title_->field();
        // textEdited reports the user's typing but not setText, so filling the field does not
        // write back into the draft. With the field as context, the connection ends with it.
        QObject::connect(field_, &QLineEdit::textEdited, field_,
                         [this](const QString& text) { rename_.setDraft(utf8(text)); });
        setTitle(title_);
    }
    // The draft lives in the card, not in the title: a Title made anew while renaming opens its
    // field with what was typed so far.
    title_->show(name, rename_);
}

// Rebuilds the shown state from the snapshot and the context. Parts tied to a density are made
// anew when it changes, the others are made once and then updated, so the method can run any
// number of times. If the chain is no longer in the snapshot, the card stays as it is.
void ChainCardItem::refresh() {
    const PatchSnapshot& patch = feed_.snapshot();
    const PatchSnapshot::Chain* found = patch.chain(chainID_);
    if (!found) return;
    // A copy, because the meter's level callback below keeps the chain after this method returns.
    const PatchSnapshot::Chain chain = *found;
    const bool minimal = context_.density == GraphCardDensity::minimal;
    const CardStoreActions onStore(feed_.store());
    // The store actions capture this id by value and not the card, so they do not depend on the
    // card's lifetime.
    const UUID id = chainID_;

    Model shell;
    shell.subtitle = ChainCard::subtitle(chain);
    shell.subtitleSymbol = "slider.horizontal.3";
    shell.minimalValue = gainPercentText(chain.gain);
    shell.density = context_.density;
    shell.isOn = chain.enabled;
    shell.missing = false;
    shell.selected = context_.isSelected;
    shell.headerHeight = context_.horizontalMeter ? 90 : 118;
    shell.meterPlacement =
        context_.horizontalMeter ? GraphCardMeterPlacement::bottom : GraphCardMeterPlacement::trailing;
    shell.removeAction = onStore([id](GraphStore& s) { s.removeChain(id); });
    shell.removeHelp = localized("Filter löschen");
    shell.powerAction = onStore([id](GraphStore& s) { s.toggleChainEnabled(id); });
    // Without a host callback the shell gets no settings action at all.
    if (context_.onOpen) shell.settingsAction = [onOpen = context_.onOpen] { onOpen(std::nullopt); };
    shell.settingsSelected = context_.isSelected;
    setShellModel(std::move(shell));
    const PortGeometry ports = PortGeometry::of(context_.collapsed, context_.horizontalMeter);
    const ElementRef card = ElementRef::chain(chainID_);
    setPorts({PortRef::in(card).key(index_), PortRef::out(card).key(index_), ports.x, ports.forkGap});

    CardTile tile;
    tile.fill = Color::withOpacity(Qt::black, 0.28);
    tile.symbol = "slider.horizontal.3";
    tile.symbolColor = Color::fwAccent();
    tile.symbolFraction = 1;
    tile.symbolMaximum = 22;
    const CardIconTile::Model tileModel{tile, minimal ? 10.0 : 14.0, {}, {}, {}, {}};
    // Worked out before shown_ and density_ are updated below. The tile takes its side length only
    // when made, so a new density needs a new tile.
    const bool densityChanged = !shown_ || context_.density != density_;
    if (densityChanged) {
        tile_ = new CardIconTile(
            tileModel, minimal ? GraphCardShellLayout::minimalIconSide : GraphCardShellLayout::fullIconSide);
        setIcon(tile_);
    } else {
        tile_->setModel(tileModel);
    }
    showTitle(chain.name, minimal);
    shown_ = true;
    // Only now, after the tile and the title have compared the old density with the new one.
    density_ = context_.density;

    GraphCardStatusModule::Model module;
    module.label = "FILTER";
    module.primary = gainPercentText(chain.gain);
    module.secondary = gainDecibelText(chain.gain);
    module.activeSymbol = module.inactiveSymbol = "slider.horizontal.3";
    module.actionActive = chain.enabled;
    module.activeColor = Color::fwAccent();
    module.inactiveColor = Color::fwMuted();
    module.actionHelp = localized("Filter-Status");
    module.showsAction = false;
    module.surfaceOpacity = 0.28;
    if (!module_) {
        module_ = new GraphCardStatusModule(module);
        setModule(module_);
    } else {
        module_->setModel(module);
    }

    if (!content_) {
        content_ = new QWidget();
        auto* layout = new QVBoxLayout(content_);
        layout->setContentsMargins(14, 3, 0, 0);
        // The stretch stays last and the bar is inserted at 0 above it, which keeps the bar at the
        // top of the content.
        layout->addStretch();
        setContent(content_);
    }
    const auto onToggle = onStore([](GraphStore& s, const UUID& slot) { s.toggleFilter(slot); });
    if (chain.slots.empty()) {
        if (bar_) {
            bar_->hide();
            // Hidden at once but deleted later, since a click in the bar may have led here. With
            // the pointer cleared, the next effect added gets a new bar.
            bar_->deleteLater();
            bar_ = nullptr;
        }
    } else if (!bar_) {
        bar_ = new CompactFilterBar(chain.slots, onToggle);
        static_cast<QVBoxLayout*>(content_->layout())->insertWidget(0, bar_);
        bar_->show();
    } else {
        bar_->setSlots(chain.slots, onToggle);
    }

    // While a fader is held, its preview gain wins over the stored one, so a refresh during the
    // drag does not make the line jump back.
    const double t = ChainCard::lineFraction(previewGain_.value_or(chain.gain));
    CardMeter::Model meter;
    meter.strip.lineFracs = {t, t};
    // Only the colour scale stops at 1: for t = 1.2 the line stays at 1.2 and the scale is 1.0.
    meter.strip.colorScales = {std::min(t, 1.0), std::min(t, 1.0)};
    meter.strip.on = ChainCard::isActive(chain, patch.sources) && patch.running;
    meter.strip.enabled = true;
    // Ties the drag to the chain: the taper turns a fraction into a gain, a preview goes to the
    // store's preview call, and the final gain to setChainGain.
    bindHeldGain(meter.strip, feed_.store(), previewGain_, [this] { refresh(); },
                 {.gainAt = [](double f) { return ChainCard::gain(f); },
                  .preview =
                      [id](GraphStore& s, float gain) {
                          s.preview({.of = GraphStore::Preview::Of::chain, .id = id, .gain = gain});
                      },
                  .store = [id](GraphStore& s, float gain) { s.setChainGain(id, gain); }});
    // The minimal density keeps the meter upright even when the context asks for a horizontal one.
    meter.horizontal = context_.horizontalMeter && !minimal;
    if (meter.horizontal) meter.strip.lineColor = Color::fwAccent();
    // The sources are read at every tick: the meter follows the levels, not the store.
    meter.levels = [this, chain](const LevelModel& levels) {
        return ChainCard::levels(chain, feed_.snapshot().sources, levels);
    };
    meter.labels = [](std::size_t) { return std::vector<std::string>{"L", "R"}; };
    // On null the footer is left as it is.
    if (QWidget* made = meter_.show(std::move(meter))) setFooter(made);
    // Last, when the title, module, content and footer are all in place.
    relayout();
}

}  // namespace fw
