// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/OutputCard.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Localization.hpp"
#include "UI/Icons/DeviceIcons.hpp"
#include "UI/SceneKit/Cards/GainText.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::OutputCard {
namespace {

// Builds an output card's texts, tile, pills and meter from one input. values() leads; the text
// helpers repeat its isChannelView test, so the wording and the meter agree on showing two
// channels or one volume. Volume, mix gain and mute are read while building, so the result is a
// snapshot, whereas the mute action asks for the state again when clicked. Volumes are limited to
// 0 to 1 for the meter's colours: 1.3 counts as 1.
double unit(double value) {
    return std::clamp(value, 0.0, 1.0);
}

CardPill pill(bool on, const std::string& onText, const std::string& offText, const QColor& onColor,
              const std::string& onHelp, const std::string& offHelp, std::function<void()> action) {
    CardPill p;
    p.text = on ? onText : offText;
    p.textColor = on ? onColor : Color::fwMuted();
    p.fill = on ? Color::withOpacity(onColor, 0.18) : Color::withOpacity(Qt::white, 0.07);
    p.outline = on ? Color::withOpacity(onColor, 0.6) : Color::withOpacity(Qt::white, 0.12);
    // Only the help is localized here. The pill's text is used as given, so one that needs
    // translating must arrive translated, as the retry pill's does.
    p.help = localized(on ? onHelp : offHelp);
    p.action = std::move(action);
    return p;
}

std::string tileSymbol(const Input& in) {
    if (in.customSymbol) return *in.customSymbol;
    // Checked before the device, so an AirPlay output keeps its own symbol even when a device is
    // known. The question mark remains for an output with neither.
    if (in.airPlayStatus) return "airplay.audio";
    if (in.device) return std::string(DeviceIcons::outputSymbol(*in.device));
    return "questionmark.circle";
}

}  // namespace

bool isChannelView(const Input& in) {
    // The size test also guards the reads of elements 0 and 1 in the text helpers and in values().
    // Channels beyond the second are not shown.
    return in.split && in.splitSupported && in.channelVolumes.size() >= 2;
}

std::string primaryText(const Input& in) {
    if (isChannelView(in))
        return "L " + gainPercentText(in.channelVolumes[0]) + " · R " + gainPercentText(in.channelVolumes[1]);
    if (in.supportsVolume || !in.mixGain) return gainPercentText(in.volume.get());
    return gainPercentText(in.mixGain->get());
}

std::string secondaryText(const Input& in) {
    if (isChannelView(in))
        return gainDecibelText(in.channelVolumes[0]) + " · " + gainDecibelText(in.channelVolumes[1]);
    return gainDecibelText(in.volume.get());
}

std::pair<std::string, std::string> subtitle(const Input& in) {
    // The order is the priority: a monitor that does not answer hides the AirPlay status, and that
    // hides the device's format.
    if (in.hardwareUnreachable)
        return {localized("Monitor antwortet nicht"), "exclamationmark.triangle.fill"};
    if (in.airPlayStatus) return {"AirPlay · " + *in.airPlayStatus, "airplay.audio"};
    // The rate is rounded to a whole number, so 2 channels at 44100 read "2 ch · 44100 Hz" without
    // decimals.
    if (in.device)
        return {std::to_string(in.device->outputChannels) + " ch · " +
                    std::to_string(std::lround(in.device->sampleRate)) + " Hz",
                "speaker.wave.2.fill"};
    return {localized("Gerät gerade nicht verbunden"), "speaker.wave.2.fill"};
}

EndpointCardValues values(const Input& in) {
    EndpointCardValues v;
    const bool channelView = isChannelView(in);
    // The getter may be absent; the output then counts as not muted.
    const bool muted = in.muted.get ? in.muted.get() : false;
    v.title = in.device ? in.device->name : in.fallbackName;
    std::tie(v.subtitle, v.subtitleSymbol) = subtitle(in);
    v.minimalValue = primaryText(in);
    v.isOn = in.isOn;
    // Set from the warning flag, not from an empty device. Without the flag, an output with no
    // device keeps its tint and only its name, symbol and subtitle fall back.
    v.missing = in.showMissingWarning;
    v.density = in.density;
    v.meterPlacement =
        in.horizontalMeter ? GraphCardMeterPlacement::bottom : GraphCardMeterPlacement::trailing;
    v.removeHelp = localized("Ausgang entfernen");
    v.onToggle = in.onToggle;
    v.onRemove = in.onRemove;
    v.onOpenSettings = in.onOpenSettings;
    v.settingsSelected = in.settingsSelected;
    v.duckKey = in.duckKey;

    v.tile.kind = CardTile::Kind::symbol;
    v.tile.fill = in.showMissingWarning ? Color::withOpacity(CardTint::micRed(), 0.55) : in.tint;
    v.tile.symbol = tileSymbol(in);
    v.tile.symbolColor = Qt::white;
    v.tile.symbolFraction = 0.52;
    v.tile.symbolMaximum = 22;
    v.tintKey = in.tintKey;
    v.onTintChange = in.onTintChange;
    v.customSymbol = in.customSymbol;
    v.onIconChange = in.onIconChange;

    GraphCardStatusModule::Model& m = v.module;
    m.label = "OUTPUT";
    m.primary = primaryText(in);
    m.secondary = secondaryText(in);
    m.activeSymbol = "speaker.wave.2.fill";
    m.inactiveSymbol = "speaker.slash.fill";
    m.actionActive = !muted;
    m.activeColor = Color::fwRun();
    m.inactiveColor = Color::fwAlert();
    m.actionHelp = localized(muted ? "Lautsprecher einschalten" : "Lautsprecher stummschalten");
    m.showsAction = true;
    m.surfaceOpacity = 0.22;
    // Holds a copy of the binding, so it does not depend on the input outliving this call. It does
    // nothing unless both getter and setter are there.
    m.onAction = [binding = in.muted] {
        if (binding.get && binding.set) binding.set(!binding.get());
    };

    v.duckPillFirst = true;
    // Needs the flag and a callback, so this pill never appears without something to do. The
    // exclusive pill below follows the same rule.
    if (in.showHoldControl && in.onToggleHold)
        v.pills.push_back(
            pill(in.holdRate, "48 kHz ✓", "48 kHz", Color::fwRun(),
                 "48 kHz halten ist an — Ferrowave stellt die Rate nach jedem Umspringen wieder her",
                 "48 kHz halten: Springt das Headset ins Telefon-Profil (24 kHz), holt Ferrowave es zurück",
                 in.onToggleHold));
    if (in.showExclusiveControl && in.onToggleExclusive)
        v.pills.push_back(
            pill(in.exclusive, "Exklusiv ✓", "Exklusiv", Color::fwAccent(),
                 "Exklusiv ist an — sobald dieses Gerät verbunden ist, gehen alle anderen Ausgänge "
                 "aus; getrennt kommt der vorherige Stand zurück",
                 "Exklusiv: Sobald dieses Gerät verbunden ist, alle anderen Ausgänge ausschalten",
                 in.onToggleExclusive));
    // Shown only when both the callback and its help text are present.
    if (in.onRetryAirPlay && in.airPlayRetryHelp) {
        // Always passed as on, since retrying has no off state; that gives it the accent colours.
        // The help is replaced on the next line by the input's text, which is used as it comes.
        CardPill retry = pill(true, localized("Neu verbinden"), "", Color::fwAccent(), "", "", in.onRetryAirPlay);
        retry.help = *in.airPlayRetryHelp;
        v.pills.push_back(std::move(retry));
    }
    // An output is never a program, so isApp is false; having an AirPlay status selects the
    // speaker wording in the menu.
    if (in.showMissingWarning)
        v.missingWarning = MissingDeviceWarning::Model{in.missingReplacements, in.onReplace, false,
                                                       in.airPlayStatus.has_value()};

    const float volume = in.volume.get ? in.volume.get() : 0.0f;
    if (channelView) {
        // In channel view the lines are limited as well as the colours: 1.2 and 0.5 put them at 1
        // and 0.5. Muting sets only the colour scales to 0 and leaves the lines where they are.
        const double left = unit(in.channelVolumes[0]), right = unit(in.channelVolumes[1]);
        v.meter.lineFracs = {left, right};
        v.meter.colorScales = muted ? std::vector<double>{0, 0} : std::vector<double>{left, right};
    } else {
        // The line is linear and may stand above the top for a volume above 1; the colours stop there.
        v.meter.lineFracs = {volume, volume};
        // A volume of 1.3 keeps its line at 1.3 but gives a colour scale of 1, or 0 while muted.
        v.meter.colorScales =
            muted ? std::vector<double>{0, 0} : std::vector<double>{unit(volume), unit(volume)};
    }
    // Lit only when both hold: an output switched on stays dark while running is false.
    v.meter.on = in.running && in.isOn;
    v.meter.enabled = true;
    // Takes the checked result, not in.split, so a split requested with fewer than two channel
    // volumes is drawn as one meter.
    v.meter.split = channelView;
    v.meter.onAltToggle = in.onAltToggle;
    v.fader = in.fader;
    // A minimal card never gets the lying strip, even when the input asks for a horizontal meter.
    v.horizontalMeter = in.horizontalMeter && in.density != GraphCardDensity::minimal;
    if (v.horizontalMeter) v.meter.lineColor = Color::fwAccent();
    v.levels = in.levels;
    v.monoLabel = false;

    // Only the in port is filled here; the input has no out port to pass on.
    v.inPort = in.inPort;
    const PortGeometry ports = PortGeometry::of(in.collapsed, in.horizontalMeter);
    v.portX = ports.x;
    v.forkGap = ports.forkGap;
    return v;
}

}  // namespace fw::OutputCard
