// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/NodeCard.hpp"

#include "Foundation/Localization.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::NodeCard {
namespace {

// Turns a source's input into the values its card draws. values() passes many fields straight
// through, asks tile() for the picture and module() for the mute block, and both of these go by
// effectiveSymbol, so a custom symbol can change the mute's icons and wording too. The mute state
// is read while building, so the card shows a change only once its values are built again. The
// dash stands in wherever there is no volume text.
const std::string dash = "—";

CardTile tile(const Input& in) {
    CardTile tile;
    tile.symbol = effectiveSymbol(in);
    tile.symbolFraction = 0.48;
    tile.symbolMaximum = 34;
    const QColor missingRed = Color::withOpacity(CardTint::micRed(), 0.55);
    // A custom symbol wins over the program's icon even when a bundle id is present.
    if (in.customSymbol || !in.bundleID) {
        tile.kind = CardTile::Kind::symbol;
        // Missing comes before the app's tint, so an absent source turns red whatever its own
        // colour.
        tile.fill = in.missing ? missingRed : in.appTint.value_or(Color::withOpacity(Qt::black, 0.3));
        tile.symbolColor = in.appTint || in.missing ? QColor(Qt::white) : Color::fwPaper();
    } else {
        tile.kind = CardTile::Kind::program;
        // The program's icon covers the tile, so the fill stays transparent until the source is
        // missing; then red lies behind a greyed icon.
        tile.fill = in.missing ? missingRed : QColor(Qt::transparent);
        tile.bundleID = in.bundleID;
        tile.symbol = in.symbol;
        tile.programTint = in.appTint.value_or(Color::withOpacity(Qt::black, 0.28));
        tile.greyed = in.missing;
    }
    return tile;
}

GraphCardStatusModule::Model module(const Input& in) {
    const bool mic = isMicrophone(in);
    // A card without a mute counts as not muted and shows the active symbol.
    const bool muted = in.muted && in.muted->get();
    GraphCardStatusModule::Model m;
    m.label = "INPUT";
    m.primary = in.volumeTexts.empty() ? dash : in.volumeTexts.front();
    m.secondary = in.volumeDBTexts.empty() ? std::string() : in.volumeDBTexts.front();
    m.activeSymbol = mic ? "mic.fill" : "speaker.wave.2.fill";
    m.inactiveSymbol = mic ? "mic.slash.fill" : "speaker.slash.fill";
    m.actionActive = !muted;
    m.activeColor = Color::fwRun();
    m.inactiveColor = Color::fwAlert();
    if (mic)
        m.actionHelp = localized(muted ? "Mikrofon einschalten" : "Mikrofon stummschalten");
    else
        m.actionHelp = localized(muted ? "Quelle einschalten" : "Quelle stummschalten");
    m.actionSelected = false;
    m.showsAction = true;
    m.fullyRounded = false;
    m.surfaceOpacity = 0.22;
    // The card's mute always toggles; without one the action does nothing.
    if (in.muted)
        m.onAction = [binding = *in.muted] { binding.set(!binding.get()); };
    else
        m.onAction = [] {};
    return m;
}

}  // namespace

std::string effectiveSymbol(const Input& input) {
    return input.customSymbol.value_or(input.symbol);
}

bool isMicrophone(const Input& input) {
    // A plain, case-sensitive substring test: "mic.fill" matches, "waveform" does not. The result
    // picks the symbols and the help text in module().
    return effectiveSymbol(input).find("mic") != std::string::npos;
}

EndpointCardValues values(const Input& in) {
    EndpointCardValues v;
    v.title = in.title;
    v.subtitle = in.subtitle.value_or(localized("Programm-Audio"));
    v.subtitleSymbol = "waveform";
    // The same rule as the module's primary text, so the minimal row and the full card show the
    // same value.
    v.minimalValue = in.volumeTexts.empty() ? dash : in.volumeTexts.front();
    v.isOn = in.isOn;
    v.missing = in.missing;
    v.density = in.density;
    v.meterPlacement =
        in.horizontalMeter ? GraphCardMeterPlacement::bottom : GraphCardMeterPlacement::trailing;
    v.removeHelp = localized("Quelle entfernen");
    v.onToggle = in.onToggle;
    v.onRemove = in.onRemove;
    v.onOpenSettings = in.onOpenSettings;
    v.settingsSelected = in.settingsSelected;
    v.duckKey = in.duckKey;

    v.tile = tile(in);
    v.tintKey = in.tintKey;
    v.onTintChange = in.onTintChange;
    v.customSymbol = in.customSymbol;
    v.onIconChange = in.onIconChange;
    v.module = module(in);
    v.hardwareDSP = in.hardwareDSP;
    // Separate from in.missing, which colours the tile; this flag adds the triangle. A bundle id
    // selects the wording for a program that is not running, and the last false rules out the
    // speaker wording.
    if (in.showMissingWarning)
        v.missingWarning =
            MissingDeviceWarning::Model{in.missingReplacements, in.onReplace, in.bundleID.has_value(), false};
    v.playThru = in.playThru;

    // An explicit meterOn overrides isOn in both directions, so a card that is off can still have
    // a lit meter.
    v.meter.on = in.meterOn.value_or(in.isOn);
    v.meter.lineFracs = in.meterLineFracs;
    v.meter.colorScales = in.meterColorScales;
    v.meter.enabled = true;
    v.meter.split = in.meterSplit;
    v.fader = in.fader;
    v.meter.onAltToggle = in.onMeterAltToggle;
    // The horizontal strip only on full cards: a minimal card's meter is always its side column.
    v.horizontalMeter = in.horizontalMeter && in.density != GraphCardDensity::minimal;
    // Set only for the lying strip; otherwise lineColor keeps the default of the meter's model.
    if (v.horizontalMeter) v.meter.lineColor = Color::fwAccent();
    v.meterHelp = in.meterHelp.value_or(std::string());
    v.levels = in.levels;
    v.monoLabel = true;

    v.inPort = in.inPort;
    v.outPort = in.outPort;
    // Port positions follow the input's own flags, not v.horizontalMeter, which density has
    // already narrowed.
    const PortGeometry ports = PortGeometry::of(in.collapsed, in.horizontalMeter);
    v.portX = ports.x;
    v.forkGap = ports.forkGap;
    return v;
}

}  // namespace fw::NodeCard
