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
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

using MenuBarRules::Role;

MenuBarEndpointRow::MenuBarEndpointRow(GraphStore& store, std::string uid, Role role, QWidget* parent)
    : QWidget(parent), store_(store), uid_(std::move(uid)), role_(role) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    icon_ = PanelStyle::symbol("mic", 10, Color::fwMuted(), 14, this);
    row->addWidget(icon_);
    name_ = PanelStyle::label({}, FerrowaveBrand::sans(11), Color::withOpacity(Color::fwPaper(), 0.85), this);
    name_->setFixedWidth(88);
    row->addWidget(name_);
    meter_ = new MenuBarMeter(store_.levels(), 11, [this](const LevelModel& levels) {
        const PatchEndpoint* e = endpoint();
        const bool muted = !e || (role_ == Role::sink ? !e->enabled : e->muted);
        auto model =
            MenuBarRules::endpointMeter(MenuBarRules::endpointLevel(uid_, role_, levels), store_.isRunning(),
                                        muted, preview_ ? preview_->position : position());
        // Heard (or set on the device) as it moves, stored once when let go.
        model.onSetFrac = [this](double p) { previewPosition(p); };
        model.onCommit = [this](double p) {
            preview_.reset();
            setPosition(p);
            meter_->refresh();
        };
        model.onCancel = [this] { cancelPreview(); };
        model.onResetVolume = [this] {
            preview_.reset();
            reset();
        };
        return model;
    }, this);
    row->addWidget(meter_, 1);
    button_ = new PanelButton({}, [this] { toggle(); }, this);
    button_->setFixedSize(16, 16);
    row->addWidget(button_);
    refresh();
}

const PatchEndpoint* MenuBarEndpointRow::endpoint() const {
    const auto& list = role_ == Role::sink ? store_.sinks() : store_.sources();
    for (const PatchEndpoint& e : list)
        if (e.uid == uid_) return &e;
    return nullptr;
}

double MenuBarEndpointRow::position() const {
    const PatchEndpoint* e = endpoint();
    if (!e) return 1;
    if (role_ == Role::source) return MenuBarRules::sourcePosition(*e, GainTaper::isLinear());
    return MenuBarRules::outputFader(store_.hardware().outputControlsOf(uid_), store_.sinkMixGain(uid_)).position;
}

void MenuBarEndpointRow::setPosition(double p) {
    const PatchEndpoint* e = endpoint();
    if (!e) return;
    if (role_ == Role::source) {
        store_.setSourceGain(uid_, MenuBarRules::sourceGain(p, e->gainScaleMax, GainTaper::isLinear()));
        return;
    }
    const auto fader = MenuBarRules::outputFader(store_.hardware().outputControlsOf(uid_), store_.sinkMixGain(uid_));
    if (fader.deviceVolume)
        store_.setOutputVolume(uid_, static_cast<float>(p));
    else
        store_.setSinkMixGain(uid_, static_cast<float>(p));
}

void MenuBarEndpointRow::previewPosition(double p) {
    const PatchEndpoint* e = endpoint();
    if (!e) return;
    if (!preview_) preview_ = Preview{};
    preview_->position = p;
    if (role_ == Role::source) {
        store_.previewSourceGain(uid_, MenuBarRules::sourceGain(p, e->gainScaleMax, GainTaper::isLinear()));
    } else {
        const auto controls = store_.hardware().outputControlsOf(uid_);
        if (MenuBarRules::outputFader(controls, store_.sinkMixGain(uid_)).deviceVolume) {
            // The device's volume is set as the fader moves: a gesture cut short puts back the one it had.
            if (!preview_->heldVolume) preview_->heldVolume = controls.volume;
            store_.previewOutputVolume(uid_, static_cast<float>(p));
        } else {
            store_.previewSinkMixGain(uid_, static_cast<float>(p));
        }
    }
    meter_->refresh();
}

void MenuBarEndpointRow::cancelPreview() {
    const auto preview = std::exchange(preview_, std::nullopt);
    if (!preview) return;
    if (preview->heldVolume)
        store_.previewOutputVolume(uid_, *preview->heldVolume);
    else
        store_.endGainPreview();
    meter_->refresh();
}

void MenuBarEndpointRow::reset() {
    // Unity gain for a source, whatever its fader's range; full volume or mix for an output.
    if (role_ == Role::source)
        store_.setSourceGain(uid_, 1);
    else
        setPosition(1);
}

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
        look.symbol = e->muted ? "speaker.slash.fill" : "speaker.wave.2";
        look.color = e->muted ? Color::fwAlert() : Color::fwMuted();
        look.toolTip = e->muted ? uiText("Ton an") : uiText("Stummschalten");
    }
    button_->setLook(std::move(look));
    meter_->refresh();
}

}  // namespace fw
