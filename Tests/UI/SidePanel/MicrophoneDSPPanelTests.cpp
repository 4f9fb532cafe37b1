// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "FerrowaveCore/HardwareDSP/MV7Protocol.hpp"
#include "Support/HardwareDSP/MV7AudioDevice.hpp"
#include "Support/HardwareDSP/SimulatedMV7.hpp"
#include "UI/Controls/HardwareDSPCardBadge.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/SidePanel/GraphSidePanel.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/SidePanel/InspectorDial.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/SidePanel/MicrophoneDSPPanel.hpp"
#include "UI/SidePanel/MicrophoneDSPPanelRules.hpp"
#include "UI/SidePanel/SourceInspector.hpp"
#include "UI/SidePanel/SectionHost.hpp"
#include "UI/Support/UITest.hpp"

// The hardware-DSP panel of a microphone with its own signal processor, against the simulated MV7 on
// the simulated USB bus: connected, read, written with its dials and rows, unplugged, failed and
// connected again.

namespace fw {
namespace {

using namespace std::chrono_literals;
using Case = DSPLinkState::Case;
namespace Rules = MicrophoneDSPPanelRules;

// The table pairs the link states with one of three contents. For ready and failed the text is
// left empty because it is not compared: the controls need no line, and a failure brings its own
// reason.
TEST(MicrophoneDSPPanelRules, WhatThePanelShowsInEachLinkState) {
    const struct {
        DSPLinkState link;
        Rules::Content content;
        std::string text;
    } cases[] = {
        {{Case::disconnected}, Rules::Content::progress, "Mikrofon-DSP getrennt"},
        {{Case::discovering}, Rules::Content::progress, "Suche den MV7-DSP über HID …"},
        {{Case::connecting}, Rules::Content::progress, "Starte den MV7-DSP …"},
        {{Case::authenticating}, Rules::Content::progress, "Authentifiziere am MV7-DSP …"},
        {{Case::syncing}, Rules::Content::progress, "Lese die Hardware-DSP-Werte …"},
        {{Case::ready}, Rules::Content::controls, ""},
        {DSPLinkState::failed("Keine Antwort"), Rules::Content::failure, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rules::content(c.link), c.content) << c.link.description();
        // connectionText() is asked for progress states alone, the ones in which the panel shows
        // that line.
        if (c.content == Rules::Content::progress) {
            EXPECT_EQ(Rules::connectionText(c.link.state), c.text);
        }
    }
}

// The dial runs from 0, the microphone only, to 1, playback only, and is worked out from the two
// stored words together. Words beyond the limits must not push it past its ends: pcMax + 900000
// still gives 1 and "100%". The words are whole numbers, so the middle is compared with a
// tolerance of 1e-3.
TEST(MicrophoneDSPPanelRules, TheMonitorMixIsRebuiltFromTheMicrophonesTwoWords) {
    const int pcMin = MV7Protocol::mixPCMin, pcMax = MV7Protocol::mixPCMax;
    const int micMin = MV7Protocol::mixMicMin, micMax = MV7Protocol::mixMicMax;
    const struct {
        int pc, mic;
        double dial;
        std::string text;
    } cases[] = {
        {pcMax, micMin, 1, "100%"},           // playback only
        {pcMin, micMax, 0, "0%"},             // the microphone only
        {1057756, 2106326, 0.5, "50%"},       // the middle
        {pcMax + 900000, micMin, 1, "100%"},  // beyond the ends: held there
        {pcMin, micMax + 900000, 0, "0%"},
    };
    for (const auto& c : cases) {
        MV7State state;
        state.monitorMixPC = c.pc;
        state.monitorMixMic = c.mic;
        EXPECT_NEAR(Rules::dialValue(Rules::Dial::mix, state), c.dial, 1e-3) << c.pc << "/" << c.mic;
        EXPECT_EQ(Rules::dialText(Rules::Dial::mix, Rules::monitorMix(state)), c.text) << c.pc << "/" << c.mic;
    }
    // 0.125 is exact in binary, so the product is exactly 12.5 and the case really tests the half:
    // rounding to the even neighbour would give 12%.
    EXPECT_EQ(Rules::mixText(0.125), "13%") << "halves away from zero";
    // The gain carries a sign and one decimal, with a plus even at zero; the headphone level is
    // shown in whole decibels.
    EXPECT_EQ(Rules::dialText(Rules::Dial::gain, 24), "+24.0 dB");
    EXPECT_EQ(Rules::dialText(Rules::Dial::gain, 0), "+0.0 dB");
    EXPECT_EQ(Rules::dialText(Rules::Dial::headphones, -6), "-6 dB");

    // The EQ picker: bit 0 the high pass, bit 1 the presence boost.
    MV7State state;
    state.highPass = true;
    // High pass alone is 1 and both filters together are 1 + 2 = 3. The value is also the index
    // into eqSegments(), so the segments must keep the order of the bits.
    EXPECT_EQ(Rules::eqValue(state), 1);
    EXPECT_EQ(Rules::eqSegments()[1], "Hochpass");
    const Rules::EQ both = Rules::eqOf(3);
    EXPECT_TRUE(both.highPass && both.presence);
}

// Patch "P" with an MV7 on USB port 1-3.2 and a plain microphone; the MV7's panel is open.
class MicrophoneDSPPanelTest : public test::GraphStoreTest {
protected:
    // The simulated microphone is on the bus before the store is made and refreshed, so the store
    // can find it. The panel is opened last and the clock is barely moved, which leaves the first
    // test to see the connection still under way.
    MicrophoneDSPPanelTest() {
        mv7.plugIn();
        addDevice(mv7Input);
        addDevice(inputDevice("plain"));
        addDevice(outputDevice("spk"));
        store = makeStore(PatchConfig{.name = "P", .sources = {device(mv7Input.uid), device("plain")},
                                      .sinks = {device("spk")}});
        showDevices(*store);
        store->refresh();
        feed = std::make_unique<PatchViewFeed>(*store);
        panel = host->hold(new MicrophoneDSPPanel(*feed, ElementRef::source(mv7Input.uid)), *feed);
        test::settle();
    }
    // The panel goes first, then the store lets go of its observers, and after that the members
    // are destroyed in reverse order. mv7 is declared first and so outlives the store that talks
    // to it.
    ~MicrophoneDSPPanelTest() override {
        host.reset();
        store->releaseHardwareDSPObservers();
    }

    test::ScriptedMV7& microphone() { return *mv7.microphone; }
    /// Time for the microphone to answer and the controller to confirm a write.
    static void letTheMicrophoneAnswer() { test::advanceUI(1500ms); }

    test::SimulatedMV7 mv7{"1-3.2"};
    // The audio input and the simulated USB device carry the same port, "1-3.2". Change both
    // together.
    SimulatedDeviceSpec mv7Input = test::mv7AudioInput("USBAudio:14ed:1012:MV7:1", "1-3.2");
    std::unique_ptr<GraphStore> store;
    std::unique_ptr<PatchViewFeed> feed;
    std::unique_ptr<test::SectionHost> host = std::make_unique<test::SectionHost>();
    MicrophoneDSPPanel* panel = nullptr;
};

TEST_F(MicrophoneDSPPanelTest, ConnectsReadsAndWritesConfirmedValuesWithItsDialsAndRows) {
    ASSERT_TRUE(panel->model());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->progressRow()->isVisible());
    EXPECT_FALSE(panel->controls()->isVisible()) << "no control before the microphone is read";
    // The expected line comes from the model's current state, so the check holds whichever of the
    // connecting states has been reached by now.
    EXPECT_EQ(utf8(panel->progressText()->text()),
              Rules::connectionText(panel->model()->status().linkState.state));

    letTheMicrophoneAnswer();
    ASSERT_EQ(panel->model()->status().linkState, DSPLinkState{Case::ready});
    EXPECT_FALSE(panel->progressRow()->isVisible());
    EXPECT_TRUE(panel->controls()->isVisible());
    EXPECT_FALSE(panel->writeError()->isVisible());
    // The dials are numbered gain, monitor mix, headphones. The starting values are those of the
    // scripted microphone.
    EXPECT_EQ(panel->dial(0)->valueText(), "+12.5 dB");
    EXPECT_EQ(panel->dial(1)->valueText(), "50%");
    EXPECT_EQ(panel->dial(2)->valueText(), "-6 dB");
    const MV7State read = panel->model()->state();
    EXPECT_EQ(panel->eqPicker()->shown(), std::to_string(Rules::eqValue(read)));
    EXPECT_EQ(panel->compressorPicker()->shown(), std::to_string(read.compressor));
    // The switch shows the reverse of the stored flag: manualMode false means Auto-Pegel is on.
    EXPECT_EQ(panel->autoLevelSwitch()->isChecked(), !read.manualMode);
    test::saveScreenshot(*host, "inspector-dsp-connected");
    // The pickers at the regular size, every word whole beside the row's label.
    for (InspectorSegments* picker : {panel->eqPicker(), panel->compressorPicker()})
        for (const QPushButton* segment : picker->findChildren<QPushButton*>()) {
            EXPECT_EQ(segment->font().pointSizeF(), FerrowaveBrand::systemFont(11.5).pointSizeF());
            EXPECT_GE(segment->width(), segment->minimumSizeHint().width()) << utf8(segment->text());
        }

    // A double click sets the gain dial to 24 dB; the microphone confirms it.
    InspectorDial& gain = *panel->dial(0);
    test::doubleClick(gain, gain.knobRect().center().toPoint());
    letTheMicrophoneAnswer();
    EXPECT_EQ(microphone().inputGain, 24);
    EXPECT_EQ(panel->dial(0)->valueText(), "+24.0 dB");

    // "3" is both EQ bits at once, high pass and presence boost. This and the four clicks below
    // are made without advancing the clock, so the writes have to be taken together and all be
    // confirmed within one wait.
    panel->eqPicker()->choose("3");
    QTest::mouseClick(panel->limiterSwitch(), Qt::LeftButton);
    QTest::mouseClick(panel->compressorPicker()->findChildren<QPushButton*>()[3], Qt::LeftButton);
    // Read before the click, since the click reverses it. If the switch was on, it is off
    // afterwards and manualMode becomes true, which equals the old switch state.
    const bool autoLevel = panel->autoLevelSwitch()->isChecked();
    QTest::mouseClick(panel->autoLevelSwitch(), Qt::LeftButton);
    QTest::mouseClick(panel->identifyButton(), Qt::LeftButton);
    letTheMicrophoneAnswer();
    const MV7State written = panel->model()->state();
    EXPECT_TRUE(written.highPass && written.presence);
    // One click has to end at on, so this relies on the scripted microphone starting with its
    // limiter off.
    EXPECT_TRUE(written.limiter);
    EXPECT_EQ(written.compressor, 3);
    EXPECT_EQ(written.manualMode, autoLevel) << "Auto-Pegel on is the automatic mode";
    EXPECT_EQ(microphone().identified, 1);
    EXPECT_EQ(panel->eqPicker()->shown(), "3");
    EXPECT_TRUE(panel->limiterSwitch()->isChecked());
    EXPECT_EQ(panel->model()->writeError(), std::nullopt);

    // A write the microphone never confirms shows its error above the dials; the controls stay.
    microphone().ignoresWrites = true;
    QTest::mouseClick(panel->limiterSwitch(), Qt::LeftButton);
    // Twice the usual wait, as the error appears only when the confirmation has failed to come,
    // not when the write is sent.
    test::advanceUI(3s);
    ASSERT_TRUE(panel->model()->writeError());
    EXPECT_TRUE(panel->writeError()->isVisible());
    EXPECT_EQ(utf8(panel->writeError()->text()), *panel->model()->writeError());
    EXPECT_TRUE(panel->controls()->isVisible());
}

// One panel goes through the whole round: ready, unplugged, failed, and ready again. The
// microphone's script is changed before the step that makes the panel talk to it, so no handshake
// starts under the old behaviour.
TEST_F(MicrophoneDSPPanelTest, AnUnpluggedOrSilentMicrophoneShowsItsStateAndConnectsAgain) {
    letTheMicrophoneAnswer();
    mv7.unplug();
    test::advanceUI(100ms);
    EXPECT_FALSE(panel->controls()->isVisible());
    EXPECT_TRUE(panel->progressRow()->isVisible());
    EXPECT_EQ(utf8(panel->progressText()->text()),
              Rules::connectionText(panel->model()->status().linkState.state));
    test::saveScreenshot(*host, "inspector-dsp-disconnected");

    // Plugged in again but silent: the handshake fails after its retries.
    microphone().silent = true;
    mv7.plugIn();
    // Long enough for the retries to run out. A shorter wait could still find the panel in one of
    // its progress states.
    test::advanceUI(30s);
    ASSERT_EQ(panel->model()->status().linkState.state, Case::failed);
    EXPECT_TRUE(panel->failureRow()->isVisible());
    EXPECT_EQ(utf8(panel->failureText()->text()), panel->model()->status().linkState.reason);
    test::saveScreenshot(*host, "inspector-dsp-failed");

    // "Neu verbinden" shows the progress at once, and the answering microphone is read again.
    microphone().silent = false;
    QTest::mouseClick(panel->reconnectButton(), Qt::LeftButton);
    // Checked before any time passes: the click itself has to swap the failure for the progress
    // row, without waiting for an answer.
    EXPECT_TRUE(panel->progressRow()->isVisible());
    EXPECT_FALSE(panel->failureRow()->isVisible());
    letTheMicrophoneAnswer();
    EXPECT_TRUE(panel->controls()->isVisible());
}

TEST_F(MicrophoneDSPPanelTest, OnlyAMicrophoneWithAModelHasThePanelAndTheHeaderBadge) {
    MicrophoneDSPPanel plain(*feed, ElementRef::source("plain"));
    EXPECT_TRUE(plain.isHidden());

    // These two panels are built directly and not held by the host, so they are checked in the
    // state their constructors leave. The hidden panel and the missing model at the end are
    // checked on the fixture's own panel, which the feed redraws.
    GraphInspectorPanel withDSP(*feed, ElementRef::source(mv7Input.uid), [] {});
    GraphInspectorPanel without(*feed, ElementRef::source("plain"), [] {});
    ASSERT_NE(withDSP.dspBadge(), nullptr);
    EXPECT_EQ(without.dspBadge(), nullptr);
    // The microphone's sections in the source inspector's order.
    const auto* inspector = dynamic_cast<SourceInspector*>(withDSP.content());
    ASSERT_NE(inspector, nullptr);
    // The number in the last heading is the count of routes; this patch has none.
    EXPECT_EQ(inspector->headings(), (std::vector<std::string>{"QUELLE", "HARDWARE-DSP", "ABSENKEN", "ECHO-UNTERDRÜCKUNG",
                                                               "AUTO-PEGEL", "AUSGEHENDE ROUTEN · 0"}));

    // The source goes: its model, the panel and the badge with it.
    store->removeSource(mv7Input.uid);
    test::settle();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(panel->model(), nullptr);
}

}  // namespace
}  // namespace fw
