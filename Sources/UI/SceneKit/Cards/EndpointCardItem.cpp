// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/EndpointCardItem.hpp"

#include <QHBoxLayout>

#include "App/PatchModel/LevelModel.hpp"
#include "UI/Controls/GraphCardStatusModule.hpp"
#include "UI/Controls/HardwareDSPCardBadge.hpp"
#include "UI/Controls/MarqueeText.hpp"
#include "UI/Controls/PlayThruButton.hpp"
#include "UI/Ducking/DuckBadgePill.hpp"
#include "UI/Meters/MeterStripView.hpp"
#include "UI/SceneKit/Cards/CardIconTile.hpp"
#include "UI/SceneKit/Cards/CardPillButton.hpp"
#include "UI/SceneKit/Cards/MissingDeviceWarning.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Fills the card's shell from one set of values. show is the single way in: it stores the values,
// hands the shell its model and ports, then updates icon, title, status tile, both accessory rows
// and meter before it lays the card out. Each part keeps its widgets while their kind and number
// still fit and otherwise makes new ones. The rows are emptied with deferred deletion, and the
// play-through switch reads the stored values at the time it is used.
QWidget* makeRow(int spacing) {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return row;
}

// Shown at once, so the row measures it before the card is laid out.
void add(QHBoxLayout& layout, QWidget* widget) {
    layout.addWidget(widget);
    widget->show();
}

// Empties a row; the widgets go later, since one of them may be handling the click that led here.
void clear(QWidget* row) {
    for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Taken out of the layout and hidden at once, because deleteLater leaves the widget alive
        // until control is back in the event loop; till then it must neither take up room nor be
        // seen beside its replacement.
        row->layout()->removeWidget(child);
        child->hide();
        child->deleteLater();
    }
}

}  // namespace

// The part pointers stay null until the first show.
EndpointCardItem::EndpointCardItem(LevelModel& levels, QGraphicsItem* parent)
    : GraphCardShellItem(parent), levels_(levels), meter_(levels) {}

EndpointCardItem::~EndpointCardItem() = default;

void EndpointCardItem::show(const EndpointCardValues& v) {
    // Compared before values_ is overwritten. shown_ is needed because values_ starts with the
    // density full: a first show at full would otherwise count as unchanged and use tile_ and
    // title_ while they are null.
    const bool densityChanged = !shown_ || v.density != values_.density;
    values_ = v;
    shown_ = true;
    const bool minimal = v.density == GraphCardDensity::minimal;

    // The shell gets the level model only together with a duck key; without a key both are empty.
    setShellModel({.subtitle = v.subtitle, .subtitleSymbol = v.subtitleSymbol, .minimalValue = v.minimalValue,
                   .density = v.density, .isOn = v.isOn, .missing = v.missing, .headerHeight = 118,
                   .meterPlacement = v.meterPlacement, .removeAction = v.onRemove, .removeHelp = v.removeHelp,
                   .powerAction = v.onToggle, .settingsAction = v.onOpenSettings,
                   .settingsSelected = v.settingsSelected, .duckLevels = v.duckKey ? &levels_ : nullptr,
                   .duckKey = v.duckKey});
    setPorts({v.inPort, v.outPort, v.portX, v.forkGap});

    const CardIconTile::Model tile{v.tile,         minimal ? 10.0 : 14.0, v.tintKey,
                                   v.onTintChange, v.customSymbol,        v.onIconChange};
    // The icon's side and the title's font are given only on construction, so another density
    // needs new widgets. The first show comes through here too, which is why the other branch can
    // rely on both pointers.
    if (densityChanged) {
        tile_ = new CardIconTile(
            tile, minimal ? GraphCardShellLayout::minimalIconSide : GraphCardShellLayout::fullIconSide);
        setIcon(tile_);
        title_ = new MarqueeText(v.title, FerrowaveBrand::sans(minimal ? 17 : 24, QFont::Bold),
                                 Color::fwPaper(), 28);
        setTitle(title_);
    } else {
        tile_->setModel(tile);
        title_->setText(v.title);
    }
    if (!module_) {
        module_ = new GraphCardStatusModule(v.module);
        setModule(module_);
    } else {
        module_->setModel(v.module);
    }
    showStatusAccessory(v);
    showAccessory(v);
    showMeter(v);
    // Comes last, once all parts hold their new content and both rows have adjusted their size.
    relayout();
}

void EndpointCardItem::showStatusAccessory(const EndpointCardValues& v) {
    if (!statusRow_) {
        statusRow_ = makeRow(5);
        setStatusAccessory(statusRow_);
    }
    // Made again only when what it holds changes; otherwise the pills take their new values.
    const bool same = dspModel_ == v.hardwareDSP.get() && pills_.size() == v.pills.size() &&
                      duckKey_ == v.duckKey && duckPillFirst_ == v.duckPillFirst;
    // Pills are matched by number, not by content: two pills replaced by two others keep their
    // buttons and take the new values by index, while going from two to one empties the whole row
    // and fills it again.
    if (same) {
        for (std::size_t i = 0; i < pills_.size(); ++i) pills_[i]->setPill(v.pills[i]);
    } else {
        // The old widgets are on their way to deletion after this, so the pointers to them are
        // dropped along with it; a later show would otherwise give values to deleted buttons.
        clear(statusRow_);
        pills_.clear();
        dspBadge_ = nullptr;
        dspModel_ = v.hardwareDSP.get();
        duckKey_ = v.duckKey;
        duckPillFirst_ = v.duckPillFirst;
        auto* layout = static_cast<QHBoxLayout*>(statusRow_->layout());
        // The ducking pill leads an output's pills and follows a source's hardware badge.
        const auto addDuckPill = [&] {
            // It shows and hides itself with the badge.
            if (v.duckKey) layout->addWidget(new DuckBadgePill(levels_, *v.duckKey));
        };
        if (v.duckPillFirst) addDuckPill();
        if (v.hardwareDSP) {
            dspBadge_ = new HardwareDSPCardBadge(*v.hardwareDSP);
            add(*layout, dspBadge_);
        }
        if (!v.duckPillFirst) addDuckPill();
        for (const CardPill& pill : v.pills) {
            auto* button = new CardPillButton(pill);
            pills_.push_back(button);
            add(*layout, button);
        }
    }
    // Lets the row's size follow what it now holds, before show lays out the card.
    statusRow_->adjustSize();
}

void EndpointCardItem::showAccessory(const EndpointCardValues& v) {
    if (!accessoryRow_) {
        accessoryRow_ = makeRow(3);
        setAccessory(accessoryRow_);
    }
    // Only the presence of the two controls is compared; a changed warning text goes in through
    // setModel. If the first show has neither, the row simply stays empty.
    const bool same = (warning_ != nullptr) == v.missingWarning.has_value() &&
                      (playThru_ != nullptr) == v.playThru.has_value();
    if (same) {
        if (warning_) warning_->setModel(*v.missingWarning);
        if (playThru_) playThru_->refresh();
    } else {
        clear(accessoryRow_);
        warning_ = nullptr;
        playThru_ = nullptr;
        auto* layout = static_cast<QHBoxLayout*>(accessoryRow_->layout());
        if (v.missingWarning) {
            warning_ = new MissingDeviceWarning(*v.missingWarning);
            add(*layout, warning_);
        }
        if (v.playThru) {
            // Reads and writes through the card's current values, which each change replaces.
            playThru_ = new PlayThruButton({[this] { return values_.playThru && values_.playThru->get(); },
                                            [this](bool on) {
                                                // The binding is looked up at the time of the click,
                                                // and a show since the button was made may have
                                                // removed it; then the click does nothing.
                                                if (!values_.playThru) return;
                                                // Copied before the call: setting the value may lead
                                                // back to show, which replaces values_ and would
                                                // destroy the function while it is still running.
                                                const auto set = values_.playThru->set;
                                                set(on);
                                            }},
                                           30);
            add(*layout, playThru_);
        }
    }
    accessoryRow_->adjustSize();
}

void EndpointCardItem::showMeter(const EndpointCardValues& v) {
    CardMeter::Model meter;
    meter.strip = v.meter;
    meter.horizontal = v.horizontalMeter;
    meter.width = GraphCardShellLayout::footerColumnWidth;
    meter.levels = v.levels;
    // Captures the flag by value, as the function is kept in the model and must not refer to v
    // after this call.
    meter.labels = [mono = v.monoLabel](std::size_t count) { return meterLabels(count, mono); };
    meter.help = v.meterHelp;
    // The footer is set only when the meter hands back a widget; on null the present footer stays.
    if (QWidget* made = meter_.show(std::move(meter))) setFooter(made);
}

}  // namespace fw
