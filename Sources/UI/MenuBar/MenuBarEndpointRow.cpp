// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/MenuBarEndpointRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <utility>

#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/MenuBar/MenuBarMeter.hpp"
#include "UI/MenuBar/PanelButton.hpp"
#include "UI/MenuBar/PanelStyle.hpp"
#include "UI/Meters/HeldGain.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

using MenuBarRules::Role;

// Shows one source or output of the patch as icon, name, fader meter and button, and turns fader
// moves into gain or volume changes in the store. The row keeps the uid and role and looks the
// endpoint up at each use, so it copes with one that is gone. The meter's callback builds its
// model from the levels, the mute state and position(), then bindFader() adds the handlers. While
// a fader is held, position() shows held_ in place of the stored value. refresh() comes last
// because it uses the widgets made before it.
MenuBarEndpointRow::MenuBarEndpointRow(GraphStore& store, std::string uid, Role role, QWidget* parent)
    : QWidget(parent), store_(store), uid_(std::move(uid)), role_(role) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    icon_ = PanelStyle::symbol("mic", 10, Color::fwMuted(), 14, this);
    row->addWidget(icon_);
    name_ = PanelStyle::label({}, FerrowaveBrand::sans(11), Color::withOpacity(Color::fwPaper(), 0.85), this);
    // The same 88 is the width refresh() elides the name to; change both together.
    name_->setFixedWidth(88);
    row->addWidget(name_);
    meter_ = new MenuBarMeter(store_.levels(), 11, [this](const LevelModel& levels) {
        const PatchEndpoint* e = endpoint();
        // A switched-off output and an endpoint that is gone both count as muted.
        const bool muted = !e || (role_ == Role::sink ? !e->enabled : e->muted);
        auto model = MenuBarRules::endpointMeter(MenuBarRules::endpointLevel(uid_, role_, levels),
                                                 store_.isRunning(), muted, position());
        bindFader(model);
        return model;
    }, this);
    row->addWidget(meter_, 1);
    button_ = new PanelButton({}, [this] { toggle(); }, this);
    button_->setFixedSize(16, 16);
    row->addWidget(button_);
    refresh();
}

// Null when no endpoint of this role has the uid: position() then falls back to 1, while toggle()
// and refresh() do nothing.
const PatchEndpoint* MenuBarEndpointRow::endpoint() const {
    const auto& list = role_ == Role::sink ? store_.sinks() : store_.sources();
    for (const PatchEndpoint& e : list)
        if (e.uid == uid_) return &e;
    return nullptr;
}

double MenuBarEndpointRow::position() const {
    const PatchEndpoint* e = endpoint();
    if (!e) return 1;
    if (role_ == Role::source) {
        // The held gain goes into both channels of a copy, so it takes the same conversion to a
        // position as a stored gain and the store's endpoint stays untouched.
        PatchEndpoint shown = *e;
        if (held_) shown.gainL = shown.gainR = *held_;
        return MenuBarRules::sourcePosition(shown, GainTaper::isLinear());
    }
    // An output's held value is already a position, since gainAt passes it through: 0.5 held is
    // shown as 0.5.
    return held_.value_or(outputFader().position);
}

MenuBarRules::OutputFader MenuBarEndpointRow::outputFader() const {
    return MenuBarRules::outputFader(store_.hardware().outputControlsOf(uid_), store_.sinkMixGain(uid_));
}

void MenuBarEndpointRow::bindFader(HorizontalMeterVolume::Model& model) {
    // A source's fader turns its gain through its range; an output's is the device's volume where it has
    // one, else the mix gain.
    const PatchEndpoint* e = endpoint();
    const float range = e ? e->gainScaleMax : 1.0f;
    const bool source = role_ == Role::source;
    // Fixed when the model is built, so its preview and store handlers address the same control.
    const bool deviceVolume = !source && outputFader().deviceVolume;
    const std::string uid = uid_;
    // Heard (or set on the device) as it moves, stored once when let go.
    bindHeldGain(
        model, store_, held_, [this] { meter_->refresh(); },
        {.gainAt =
             [source, range](double p) {
                 return source ? MenuBarRules::sourceGain(p, range, GainTaper::isLinear())
                               : static_cast<float>(p);
             },
         .preview =
             [this, uid, source, deviceVolume](GraphStore& s, float value) {
                 if (source)
                     return s.preview({.of = GraphStore::Preview::Of::source, .uid = uid, .gain = value});
                 if (!deviceVolume)
                     return s.preview({.of = GraphStore::Preview::Of::sinkMix, .uid = uid, .gain = value});
                 // The device's volume is set as the fader moves: cut short, it gets back the one it had.
                 if (!heldVolume_) heldVolume_ = s.hardware().outputControlsOf(uid).volume;
                 s.preview({.of = GraphStore::Preview::Of::outputVolume, .uid = uid, .gain = value});
             },
         .store =
             [this, uid, source, deviceVolume](GraphStore& s, float value) {
                 // Once a value is stored, the volume from before the drag must not come back
                 // through a later cancel.
                 heldVolume_.reset();
                 if (source)
                     s.setSourceGain(uid, value);
                 else if (deviceVolume)
                     s.setOutputVolume(uid, value);
                 else
                     s.setSinkMixGain(uid, value);
             },
         .cancel =
             [this, uid](GraphStore& s) {
                 // Emptied as it is read, so the next drag notes its own starting volume. With the
                 // device at 0.6, moves to 0.8 and 0.9 leave 0.6 held, and cancelling sets 0.6
                 // again.
                 if (const auto volume = std::exchange(heldVolume_, std::nullopt))
                     s.preview({.of = GraphStore::Preview::Of::outputVolume, .uid = uid, .gain = *volume});
                 else
                     s.endGainPreview();
             }});
}

// Flips the state the store has now, not the one the button shows; the button's look follows at
// the next refresh().
void MenuBarEndpointRow::toggle() {
    const PatchEndpoint* e = endpoint();
    if (!e) return;
    if (role_ == Role::sink)
        store_.setSinkEnabled(uid_, !e->enabled);
    else
        store_.setSourceMuted(uid_, !e->muted);
}

void MenuBarEndpointRow::refresh() {
    const PatchEndpoint* e = endpoint();
    // A row whose endpoint is gone keeps its last look, and the call is not counted in refreshes_.
    if (!e) return;
    ++refreshes_;
    PanelStyle::setSymbol(*icon_, MenuBarRules::endpointSymbol(*e, role_, store_.ownDeviceUID()), 10, Color::fwMuted());
    const std::string name =
        MenuBarRules::endpointName(*e, role_ == Role::sink ? store_.outputs() : store_.inputs());
    PanelStyle::setElidedText(*name_, qs(name), 88);
    PanelButton::Look look{.symbolSize = 10};
    if (role_ == Role::sink) {
        look.symbol = "power";
        look.color = e->enabled ? Color::fwRun() : Color::fwMuted();
        look.toolTip = e->enabled ? uiText("Ausgang ausschalten") : uiText("Ausgang einschalten");
    } else {
        // The symbol shows the present state and the tooltip the action a click takes: a muted
        // source has the slashed speaker and offers to turn the sound on.
        look.symbol = e->muted ? "speaker.slash.fill" : "speaker.wave.2";
        look.color = e->muted ? Color::fwAlert() : Color::fwMuted();
        look.toolTip = e->muted ? uiText("Ton an") : uiText("Stummschalten");
    }
    button_->setLook(std::move(look));
    meter_->refresh();
}

}  // namespace fw
