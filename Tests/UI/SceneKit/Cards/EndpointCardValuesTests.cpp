// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/PatchModel/LevelModel.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/SceneKit/Cards/GainText.hpp"
#include "UI/SceneKit/Cards/MissingDeviceWarning.hpp"
#include "UI/SceneKit/Cards/NodeCard.hpp"
#include "UI/SceneKit/Cards/OutputCard.hpp"
#include "UI/SceneKit/Cards/SinkCard.hpp"
#include "UI/SceneKit/Cards/SourceCard.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Checks the values that cards show for programs, inputs and outputs: texts, symbols, meter lines,
// pills, warnings, and the store calls a fader drag turns into. Tests fill plain Input, Facts or
// Model structs, pass them to static functions and compare what comes back, often changing one
// field at a time so that later expectations build on earlier ones. The helpers output() and
// microphone() supply a running starting point. Percent texts from gainPercentText and OutputCard
// follow the gainTaperLinear user default, which is shared state read when the text is made, so
// the last setLinearTaper call decides what they say.
void setLinearTaper(bool linear) {
    UserDefaults::standard().set("gainTaperLinear", PlistValue(linear));
}

TEST(GainTextTest, PercentFollowsTheTaperAndDecibelsMarkSilence) {
    struct Case {
        float gain;
        const char* percent;
        const char* linearPercent;
        const char* decibels;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The two texts do not reach silence together: 0.0005 is about -66 dB and already reads −∞,
    // while its cube root, 0.079, still shows 8%. On the linear side 12.5 rounds up to 13%.
    // Negative gains and NaN must read as silence too.
    for (const Case& c : {Case{0.125f, "50%", "13%", "-18.1 dB"}, Case{0.5f, "79%", "50%", "-6.0 dB"},
                          Case{1.0f, "100%", "100%", "+0.0 dB"}, Case{2.0f, "200%", "200%", "+6.0 dB"},
                          Case{0.0f, "0%", "0%", "−∞ dB"}, Case{0.0005f, "8%", "0%", "−∞ dB"},
                          Case{-1.0f, "0%", "0%", "−∞ dB"}, Case{nan, "0%", "0%", "−∞ dB"}}) {
        // Set anew for every case, because the previous round leaves the linear taper on.
        setLinearTaper(false);
        EXPECT_EQ(gainPercentText(c.gain), c.percent) << c.gain;
        setLinearTaper(true);
        EXPECT_EQ(gainPercentText(c.gain), c.linearPercent) << c.gain;
        EXPECT_EQ(gainDecibelText(c.gain), c.decibels) << c.gain;
    }
}

// Without volume texts both values are a dash, and without port names there are no ports. The one
// Input is carried through the whole test: missing and horizontalMeter, set for the microphone,
// still hold in the blocks after it.
TEST(NodeCardTest, ModuleTileAndPortsFollowTheInputs) {
    NodeCard::Input in;
    in.title = "Mikrofon";
    in.symbol = "app.badge";
    in.bundleID = "org.example.Player";
    in.isOn = true;
    EndpointCardValues v = NodeCard::values(in);
    EXPECT_EQ(v.module.primary, "—");
    EXPECT_EQ(v.minimalValue, "—");
    EXPECT_EQ(v.module.secondary, "");
    EXPECT_TRUE(v.module.actionActive);  // no mute: shown active, and the action does nothing
    // The bare call is the check: the action must be callable even with no mute binding behind it.
    v.module.onAction();
    EXPECT_EQ(v.tile.kind, CardTile::Kind::program);
    EXPECT_EQ(v.module.activeSymbol, "speaker.wave.2.fill");
    EXPECT_EQ(v.module.actionHelp, "Quelle stummschalten");
    EXPECT_FALSE(v.inPort || v.outPort);

    // A custom microphone symbol replaces the program's icon and makes it a microphone.
    bool muted = true, toggled = false;
    in.customSymbol = "mic.fill";
    // The getter reports muted, so the action shows inactive and its help offers switching on. The
    // setter notes only that it was called, so the test proves that a click reaches the binding,
    // not which state it asks for.
    in.muted = PlayThruButton::Binding{[&] { return muted; }, [&](bool) { toggled = true; }};
    in.volumeTexts = {"75%"};
    in.volumeDBTexts = {"-7.5 dB"};
    in.missing = true;
    in.outPort = "src2.out";
    in.horizontalMeter = true;
    v = NodeCard::values(in);
    EXPECT_EQ(v.tile.kind, CardTile::Kind::symbol);
    EXPECT_EQ(v.tile.symbol, "mic.fill");
    EXPECT_EQ(v.tile.fill, Color::withOpacity(CardTint::micRed(), 0.55));
    EXPECT_EQ(v.module.activeSymbol, "mic.fill");
    EXPECT_EQ(v.module.inactiveSymbol, "mic.slash.fill");
    EXPECT_FALSE(v.module.actionActive);
    EXPECT_EQ(v.module.actionHelp, "Mikrofon einschalten");
    v.module.onAction();
    EXPECT_TRUE(toggled);
    EXPECT_EQ(v.module.primary, "75%");
    EXPECT_EQ(v.meterPlacement, GraphCardMeterPlacement::bottom);
    EXPECT_EQ(v.outPort, "src2.out");
    EXPECT_EQ(v.portX, 21.5);
    EXPECT_EQ(v.forkGap, 11.5);
    // A minimal card keeps the side meter though its shell puts the meter below.
    in.density = GraphCardDensity::minimal;
    EXPECT_FALSE(NodeCard::values(in).horizontalMeter);

    in.customSymbol.reset();
    EXPECT_TRUE(NodeCard::values(in).tile.greyed);  // a missing program's icon
    EXPECT_EQ(PortGeometry::of(true, true).x, 40);
    EXPECT_EQ(PortGeometry::of(false, false).forkGap, 10.25);
    // One channel gives M and two give L and R; a count of 0 falls back to the stereo pair instead
    // of an empty list.
    EXPECT_EQ(meterLabels(1, true), (std::vector<std::string>{"M"}));
    EXPECT_EQ(meterLabels(2, true), (std::vector<std::string>{"L", "R"}));
    EXPECT_EQ(meterLabels(0, false), (std::vector<std::string>{"L", "R"}));
}

// The volume is captured by value, so the binding stays valid after the return and keeps giving
// the same number; the setters drop what they are handed. No device is set, so the card counts as
// not connected until a test adds one.
OutputCard::Input output(float volume) {
    OutputCard::Input in;
    in.volume = {[volume] { return volume; }, [](float) {}};
    in.muted = {[] { return false; }, [](bool) {}};
    in.isOn = in.running = true;
    in.fallbackName = "Weg";
    in.inPort = "out0.in";
    return in;
}

TEST(OutputCardTest, VolumeLineIsLinearWhileItsTextIsTapered) {
    OutputCard::Input in = output(0.5f);
    EndpointCardValues v = OutputCard::values(in);
    EXPECT_EQ(v.meter.lineFracs, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(v.module.primary, "79%");
    EXPECT_EQ(v.module.secondary, "-6.0 dB");
    setLinearTaper(true);
    EXPECT_EQ(OutputCard::values(in).module.primary, "50%");
    // The split texts below need the cube taper again: 0.125 must read 50% there, not 13%.
    setLinearTaper(false);

    // Split asked but one channel volume: single-volume texts and lines (the card's fader turns the volume).
    in.split = in.splitSupported = true;
    in.channelVolumes = {0.3f};
    v = OutputCard::values(in);
    EXPECT_FALSE(v.meter.split);
    EXPECT_FALSE(OutputCard::isChannelView(in));

    // A second channel volume completes what the split view needs. The text may pass unity, 150%,
    // but the line for 1.5 is held at 1.0, the top of the meter.
    in.channelVolumes = {0.125f, 1.5f};
    v = OutputCard::values(in);
    EXPECT_TRUE(v.meter.split);
    EXPECT_TRUE(OutputCard::isChannelView(in));
    EXPECT_EQ(v.module.primary, "L 50% · R 150%");
    EXPECT_EQ(v.meter.lineFracs, (std::vector<double>{0.125, 1.0}));

    // Muted: no colour, the line stays.
    in = output(0.7f);
    in.muted.get = [] { return true; };
    v = OutputCard::values(in);
    EXPECT_EQ(v.meter.colorScales, (std::vector<double>{0, 0}));
    // 0.7f widened to double is not exactly 0.7, hence the tolerance; 0.5 and 0.125 above are
    // exact in binary.
    EXPECT_NEAR(v.meter.lineFracs[0], 0.7, 1e-6);
    EXPECT_EQ(v.module.actionHelp, "Lautsprecher einschalten");
}

// While supportsVolume is unset the primary text takes the mix gain, 0.125, which reads 50%, and
// the secondary text stays with the volume, 0.25 or -12.0 dB. With volume support the primary text
// follows the volume as well: the cube root of 0.25 is 0.63.
TEST(OutputCardTest, MixGainStandsInForADeviceWithoutVolume) {
    OutputCard::Input in = output(0.25f);
    in.mixGain = OutputCard::FloatBinding{[] { return 0.125f; }, [](float) {}};
    EXPECT_EQ(OutputCard::primaryText(in), "50%");
    EXPECT_EQ(OutputCard::secondaryText(in), "-12.0 dB");  // the volume's
    in.supportsVolume = true;
    EXPECT_EQ(OutputCard::primaryText(in), "63%");
}

// Walks through which source of the subtitle wins. A connected device gives channels and rate, and
// without one the AirPlay status is used. Unreachable hardware beats that status, which is still
// set at that point. With none of these the not-connected text remains.
TEST(OutputCardTest, SubtitleTileAndPillsByKind) {
    OutputCard::Input in = output(1);
    EXPECT_EQ(OutputCard::subtitle(in).first, "Gerät gerade nicht verbunden");
    EXPECT_EQ(OutputCard::values(in).tile.symbol, "questionmark.circle");
    in.device = AudioDevice{.uid = "spk", .name = "Lautsprecher", .outputChannels = 2, .sampleRate = 48000};
    EXPECT_EQ(OutputCard::subtitle(in).first, "2 ch · 48000 Hz");
    EXPECT_EQ(OutputCard::values(in).title, "Lautsprecher");
    in.device.reset();
    in.airPlayStatus = "spielt";
    EXPECT_EQ(OutputCard::subtitle(in),
              (std::pair<std::string, std::string>{"AirPlay · spielt", "airplay.audio"}));
    EXPECT_EQ(OutputCard::values(in).tile.symbol, "airplay.audio");
    in.hardwareUnreachable = true;
    EXPECT_EQ(OutputCard::subtitle(in).first, "Monitor antwortet nicht");

    in.showHoldControl = in.showExclusiveControl = true;
    EXPECT_TRUE(OutputCard::values(in).pills.empty());  // no actions, no pills
    in.onToggleHold = in.onToggleExclusive = [] {};
    in.holdRate = true;
    const auto pills = OutputCard::values(in).pills;
    ASSERT_EQ(pills.size(), 2u);
    // The device was reset above, so this 48 kHz cannot come from its sampleRate. The tick goes
    // with holdRate being on; the exclusive pill was not switched on and has none.
    EXPECT_EQ(pills[0].text, "48 kHz ✓");
    EXPECT_EQ(pills[0].textColor, Color::fwRun());
    EXPECT_EQ(pills[1].text, "Exklusiv");
    EXPECT_EQ(pills[1].help,
              "Exklusiv: Sobald dieses Gerät verbunden ist, alle anderen Ausgänge ausschalten");
}

// A connected two-channel device with a hardware volume. hw is the device's own volume, gain the
// mix gain put on both channels, and scale the top of the gain range, so a gain of 2 needs a scale
// of 2 to fit.
SourceCard::Facts microphone(float hw, float gain, float scale = 1) {
    SourceCard::Facts f;
    f.endpoint = PatchEndpoint{.uid = "mic", .gainL = gain, .gainR = gain, .gainScaleMax = scale};
    f.device = AudioDevice{.uid = "mic", .name = "USB-Mikro", .inputChannels = 2, .sampleRate = 48000};
    f.hardwareGain = true;
    f.hardwareVolume = hw;
    f.isRunning = true;
    return f;
}

using Call = SourceCard::StoreCall;
using Op = Call::Operation;

// A drag of the whole source cubes the position and sends the volume before the gain: 0.75 gives
// volume 0.421875 and gain 1. With a scale of 2 the position 1.0 stands for 2, so the device goes
// to its full 1 and the mix gain to 2.0.
TEST(SourceCardTest, TheFaderDrivesTheDeviceVolumeUpToUnityThenTheMixGain) {
    struct Case {
        SourceCard::Facts facts;
        double f;
        // Empty means the whole source. The calls are compared as a vector, so their order counts
        // as well as their values.
        std::optional<int> channel;
        std::vector<Call> calls;
    };
    // plain has no hardware gain, so a drag reaches only the mix gain. noVolume keeps the hardware
    // gain but reports no volume, the case in which the divisor falls back to 1.
    SourceCard::Facts plain = microphone(1, 1);
    plain.hardwareGain = false;
    SourceCard::Facts noVolume = microphone(0, 1);
    noVolume.hardwareVolume.reset();
    // Dragging one channel with hardware gain leaves the device volume alone and sets that
    // channel's gain to position over volume, without the taper: 0.25 / 0.5 = 0.5. At volume 0 the
    // small divisor avoids a division by zero, 0.0005 / 0.001 = 0.5, and 0.9 / 0.2 = 4.5 ends at
    // the cap. Without hardware gain a channel's position is cubed too, 0.5 giving 0.125, and a
    // position below 0 counts as 0.
    const std::vector<Case> cases{
        {microphone(1, 1), 0.75, {}, {{Op::setInputVolume, 0, 0.421875f}, {Op::setSourceGain, 0, 1.0f}}},
        {microphone(1, 1, 2), 1.0, {}, {{Op::setInputVolume, 0, 1.0f}, {Op::setSourceGain, 0, 2.0f}}},
        {microphone(0.5f, 1), 0.25, 1, {{Op::setSourceChannelGain, 1, 0.5f}}},
        {microphone(0, 1), 0.0005, 0, {{Op::setSourceChannelGain, 0, 0.5f}}},  // divisor 0.001
        {microphone(0.2f, 1), 0.9, 0, {{Op::setSourceChannelGain, 0, 1.0f}}},  // capped at 1
        {noVolume, 0.3, 0, {{Op::setSourceChannelGain, 0, 0.3f}}},             // no volume: ÷ 1
        {plain, 0.5, {}, {{Op::setSourceGain, 0, 0.125f}}},
        {plain, 0.5, 1, {{Op::setSourceChannelGain, 1, 0.125f}}},
        {plain, -0.2, {}, {{Op::setSourceGain, 0, 0.0f}}},
    };
    for (const Case& c : cases) EXPECT_EQ(SourceCard::meterDrag(c.facts, c.f, c.channel), c.calls) << c.f;

    // For a drag the Facts carry their own taper flag, so the user default need not be touched
    // here.
    SourceCard::Facts linear = plain;
    linear.linearTaper = true;
    EXPECT_EQ(SourceCard::meterDrag(linear, 0.5, {}), (std::vector<Call>{{Op::setSourceGain, 0, 0.5f}}));

    // A reset goes to the control in charge and sets it to 1: the device volume with hardware
    // gain, both channel gains when split, otherwise the single source gain.
    EXPECT_EQ(SourceCard::meterReset(microphone(0.5f, 1)),
              (std::vector<Call>{{Op::setInputVolume, 0, 1.0f}}));
    SourceCard::Facts split = plain;
    split.endpoint.splitVolume = true;
    EXPECT_EQ(SourceCard::meterReset(split),
              (std::vector<Call>{{Op::setSourceChannelGain, 0, 1.0f}, {Op::setSourceChannelGain, 1, 1.0f}}));
    EXPECT_EQ(SourceCard::meterReset(plain), (std::vector<Call>{{Op::setSourceGain, 0, 1.0f}}));
}

// Percent and line show the fader position, the cube root of 0.421875, which is 0.75. Decibels and
// colour use the volume itself: 20·log10(0.421875) is -7.5.
TEST(SourceCardTest, TextsLinesAndLevelsOfAHardwareVolume) {
    SourceCard::Facts f = microphone(0.421875f, 1);
    EXPECT_EQ(SourceCard::volumeTexts(f), (std::vector<std::string>{"75%"}));
    EXPECT_EQ(SourceCard::volumeDecibelTexts(f), (std::vector<std::string>{"-7.5 dB"}));
    EXPECT_NEAR(SourceCard::lineFractions(f)[0], 0.75, 1e-6);
    EXPECT_NEAR(SourceCard::colorScales(f)[1], 0.421875, 1e-6);

    f = microphone(1, 2, 2);
    EXPECT_EQ(SourceCard::volumeTexts(f), (std::vector<std::string>{"200%"}));
    EXPECT_EQ(SourceCard::volumeDecibelTexts(f), (std::vector<std::string>{"+0.0 dB"}));  // the device's only
    EXPECT_DOUBLE_EQ(SourceCard::lineFractions(f)[0], 1.0);

    f = microphone(0.5f, 0.5f);
    f.endpoint.splitVolume = true;
    f.endpoint.gainR = 1.5f;
    // Each percent comes from hardware volume times channel gain: 0.5 × 0.5 = 0.25 reads 63%, and
    // 0.5 × 1.5 = 0.75 reads 91%. The right channel's -6.0 dB matches 0.5 × 1 instead, so its gain
    // above unity adds nothing in decibels.
    EXPECT_EQ(SourceCard::volumeTexts(f), (std::vector<std::string>{"L 63%", "R 91%"}));
    EXPECT_EQ(SourceCard::volumeDecibelTexts(f), (std::vector<std::string>{"-12.0 dB", "-6.0 dB"}));

    LevelModel levels;
    levels.update({{"mic", {0.25f, 1.0f}}}, {}, 0, {}, {});
    f = microphone(0.5f, 1);
    // The hardware volume is divided out of the measured levels. The right one, 1.0 / 0.5 = 2, is
    // held at 1. Dividing by 0.02 would multiply a level by 50, so there it is left as measured.
    const auto divided = SourceCard::levels(f, levels);
    ASSERT_EQ(divided.size(), 2u);
    EXPECT_NEAR(divided[0], LevelModel::snap(0.25f) / 0.5f, 1e-6);
    EXPECT_EQ(divided[1], 1.0f);
    f.hardwareVolume = 0.02f;  // too low to divide by
    EXPECT_EQ(SourceCard::levels(f, levels)[0], LevelModel::snap(0.25f));
    // The model still holds the old levels, but a stopped source must show zeros.
    f.isRunning = false;
    EXPECT_EQ(SourceCard::levels(f, levels), (std::vector<float>{0, 0}));

    // A mono device: one level, never split.
    f = microphone(1, 1);
    f.isRunning = true;
    // The model has two levels for this uid, so the device's channel count must cut them to one,
    // and it also overrides splitVolume. The colour scales below keep two entries even for mono.
    f.device->inputChannels = 1;
    f.endpoint.splitVolume = true;
    f.hardwareGain = false;
    EXPECT_EQ(SourceCard::channelCount(f), 1);
    EXPECT_FALSE(SourceCard::isSplitView(f));
    EXPECT_EQ(SourceCard::levels(f, levels).size(), 1u);
    EXPECT_EQ(SourceCard::lineFractions(f).size(), 1u);
    f.endpoint.muted = true;
    EXPECT_EQ(SourceCard::colorScales(f), (std::vector<double>{0, 0}));
}

// The kind decides what missing means: a program is missing while it is not running, a device
// while it is not connected, and system audio is not missing though programRunning was left unset.
// Titles fall back differently too: a program without a display name shows its uid, a device a
// fixed text.
TEST(SourceCardTest, NamesSymbolsAndMissingByKind) {
    SourceCard::Facts program;
    program.endpoint = PatchEndpoint{.uid = "org.example.Player", .kind = PatchEndpoint::Kind::app};
    EXPECT_TRUE(SourceCard::isMissing(program));
    EXPECT_EQ(SourceCard::title(program), "org.example.Player");
    EXPECT_EQ(SourceCard::subtitle(program), "App läuft nicht — startet automatisch mit ihr");
    EXPECT_EQ(SourceCard::symbol(program), "app.badge");
    program.programRunning = true;
    program.endpoint.displayName = "Player";
    EXPECT_FALSE(SourceCard::isMissing(program));
    EXPECT_EQ(SourceCard::title(program), "Player");
    EXPECT_EQ(SourceCard::subtitle(program), "Programm-Audio");

    SourceCard::Facts system;
    system.endpoint = PatchEndpoint{.uid = "fw.system-audio", .kind = PatchEndpoint::Kind::app};
    EXPECT_FALSE(SourceCard::isMissing(system));
    EXPECT_EQ(SourceCard::symbol(system), "macwindow.on.rectangle");
    EXPECT_EQ(SourceCard::subtitle(system), "Alles außer Ferrowave — Direktweg stumm solange an");
    EXPECT_EQ(SourceCard::tint(system), CardTint::neutralGray());

    SourceCard::Facts gone;
    gone.endpoint = PatchEndpoint{.uid = "usb-1"};
    EXPECT_TRUE(SourceCard::isMissing(gone));
    EXPECT_EQ(SourceCard::title(gone), "Nicht angeschlossen");
    EXPECT_EQ(SourceCard::subtitle(gone), "Gerät gerade nicht verbunden");
    EXPECT_EQ(SourceCard::symbol(gone), "questionmark.circle");

    SourceCard::Facts mic = microphone(1, 1);
    mic.device->inputChannels = 1;
    EXPECT_EQ(SourceCard::title(mic), "USB-Mikro");
    EXPECT_EQ(SourceCard::subtitle(mic), "1 ch · 48000 Hz");
    EXPECT_EQ(SourceCard::symbol(mic), "mic.fill");
    EXPECT_EQ(SourceCard::tint(mic), CardTint::micRed());
    // A tint chosen on the endpoint goes before the one its kind would give.
    mic.endpoint.tintKey = "petrol";
    EXPECT_EQ(SourceCard::tint(mic), CardTint::color("petrol"));
}

// The patch's own device takes its name from the patch and gives no warning, though no device is
// set here. An AirPlay output warns until it is present.
TEST(SinkCardTest, OwnDeviceAirPlayAndLevels) {
    SinkCard::Facts own;
    own.endpoint = PatchEndpoint{.uid = "FW-X"};
    own.isOwnDevice = true;
    own.patchName = "Stream";
    EXPECT_EQ(SinkCard::fallbackName(own), "Stream (eigenes Gerät)");
    EXPECT_FALSE(SinkCard::showsMissingWarning(own));

    SinkCard::Facts gone;
    gone.endpoint = PatchEndpoint{.uid = "usb-out", .displayName = "Kopfhörer"};
    EXPECT_TRUE(SinkCard::showsMissingWarning(gone));
    EXPECT_EQ(SinkCard::fallbackName(gone), "Kopfhörer");

    SinkCard::Facts airplay;
    airplay.endpoint = PatchEndpoint{.uid = "airplay:1", .kind = PatchEndpoint::Kind::airplay};
    EXPECT_TRUE(SinkCard::showsMissingWarning(airplay));
    airplay.airPlayPresent = true;
    EXPECT_FALSE(SinkCard::showsMissingWarning(airplay));

    SinkCard::Facts speaker;
    // Without volume support the card takes the mix gain, 0.6, and with it the output's volume,
    // 0.3. Channel volumes come from the endpoint's gains, capped at 1, so 1.4 becomes 1.0, until
    // split support makes them depend on published ones.
    speaker.endpoint = PatchEndpoint{.uid = "spk", .gainL = 1.4f, .gainR = 0.5f};
    speaker.mixGain = 0.6f;
    speaker.outputVolume = 0.3f;
    EXPECT_EQ(SinkCard::volume(speaker), 0.6f);
    speaker.volumeSupport = true;
    EXPECT_EQ(SinkCard::volume(speaker), 0.3f);
    EXPECT_EQ(SinkCard::channelVolumes(speaker), (std::vector<float>{1.0f, 0.5f}));
    speaker.channelSplitSupport = true;
    EXPECT_TRUE(SinkCard::channelVolumes(speaker).empty());  // none published yet

    LevelModel levels;
    // No entry here is named spk, so the speaker gets the output's 0.5, filled up with a 0 to two
    // levels. The three levels of the other device are cut to two.
    levels.update({}, {0.5f}, 0.5f, {{"other", {0.25f, 0.25f, 0.25f}}}, {});
    EXPECT_EQ(SinkCard::levels(speaker, levels), (std::vector<float>{LevelModel::snap(0.5f), 0}));
    speaker.endpoint.uid = "other";
    EXPECT_EQ(SinkCard::levels(speaker, levels).size(), 2u);
}

// A speaker that gave up and will not try again by itself for now offers a retry on its card, whose help
// says when it would; one absent from the network, or of a stopped or switched-off output, does not.
TEST(SinkCardTest, AnAirPlayOutputThatGaveUpOffersARetry) {
    using State = AirPlaySinkFeeder::State;
    // says is a piece the help text must contain, or null where no retry is offered. The last
    // three rows each switch off one flag in a state that otherwise offers one, so each flag is
    // shown to matter by itself.
    const struct {
        State state;
        bool present, running, enabled;
        const char* says;
    } cases[] = {
        {State::busy, true, true, true, "erst nach 10 s Stille"},
        {State::unreachable, true, true, true, "neu im Netz erscheint"},
        {State::playing, true, true, true, nullptr},
        {State::waitingForSound, true, true, true, nullptr},
        {State::unreachable, false, true, true, nullptr},
        {State::busy, true, false, true, nullptr},
        {State::busy, true, true, false, nullptr},
    };
    for (const auto& c : cases) {
        SinkCard::Facts f;
        f.endpoint = PatchEndpoint{.uid = "airplay:1", .kind = PatchEndpoint::Kind::airplay, .enabled = c.enabled};
        f.airPlayState = c.state;
        f.airPlayPresent = c.present;
        f.isRunning = c.running;
        const auto help = SinkCard::airPlayRetryHelp(f);
        const std::string name(AirPlaySinkFeeder::toRaw(c.state));
        if (!c.says) {
            EXPECT_EQ(help, std::nullopt) << name << c.present << c.running << c.enabled;
            continue;
        }
        // ASSERT, because help is dereferenced next; a failure ends the whole test, not just this
        // round.
        ASSERT_TRUE(help) << name;
        EXPECT_NE(help->find(c.says), std::string::npos) << *help;
        EXPECT_NE(help->find("ein Klick verbindet jetzt neu"), std::string::npos) << *help;
    }

    OutputCard::Input in = output(1);
    in.airPlayStatus = "belegt — Ton pausiert";
    in.airPlayRetryHelp = "hilft";
    EXPECT_TRUE(OutputCard::values(in).pills.empty());  // no action, no pill
    int retries = 0;
    // Captured by reference, so the counter must outlive the pill's action. A count rather than a
    // flag shows that one click gives one retry.
    in.onRetryAirPlay = [&] { ++retries; };
    const auto pills = OutputCard::values(in).pills;
    ASSERT_EQ(pills.size(), 1u);
    EXPECT_EQ(pills[0].text, "Neu verbinden");
    EXPECT_EQ(pills[0].help, "hilft");
    pills[0].action();
    EXPECT_EQ(retries, 1);
}

// isApp decides the tooltip and isAirPlay goes first for the problem, so the last case, with both
// set, mixes the app's tooltip with the speaker's problem.
TEST(MissingDeviceWarningTest, MenuTellsWhyAndOffersReplacementsOnlyWhenItCan) {
    // Same name but different uids: both must be offered, not merged into one.
    const std::vector<AudioDevice> two{{.id = 7, .uid = "a", .name = "Mikro"},
                                       {.id = 8, .uid = "b", .name = "Mikro"}};
    struct Case {
        bool isApp, isAirPlay, canReplace;
        std::vector<AudioDevice> replacements;
        const char* tooltip;
        const char* problem;
        std::size_t offered;
    };
    // The cases keep pointers into this string, so it has to live, unchanged, as long as the loop.
    const std::string device = "Gerät fehlt — neu verknüpfen (anstecken) oder ersetzen";
    for (const Case& c :
         {Case{false, false, true, two, device.c_str(), "Gerät nicht in der Geräteliste", 2},
          Case{false, false, true, {}, device.c_str(), "Gerät nicht in der Geräteliste", 0},
          Case{false, false, false, two, device.c_str(), "Gerät nicht in der Geräteliste", 0},
          Case{true, false, false, {}, "App nicht gestartet", "App läuft nicht", 0},
          Case{false, true, true, {}, device.c_str(), "Lautsprecher nicht im Netz", 0},
          Case{true, true, false, {}, "App nicht gestartet", "Lautsprecher nicht im Netz", 0}}) {
        MissingDeviceWarning::Model model{c.replacements, {}, c.isApp, c.isAirPlay};
        // Leaving onReplace empty is how a model says that nothing can be replaced; the third case
        // then offers none of its two candidates.
        if (c.canReplace) model.onReplace = [](const std::string&) {};
        const auto text = MissingDeviceWarning::menuText(model);
        EXPECT_EQ(text.tooltip, c.tooltip);
        EXPECT_EQ(text.problem, c.problem);
        EXPECT_EQ(text.replacements.size(), c.offered);
    }
}

}  // namespace
}  // namespace fw
