// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <functional>

#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "FerrowaveCore/HardwareDSP/ShureMV7Controller.hpp"
#include "Support/FakeHotkeys.hpp"
#include "Support/HardwareDSP/FakeMV7Transport.hpp"
#include "UI/Controls/GraphSettingsButton.hpp"
#include "UI/EffectEditors/DrawerControls.hpp"
#include "UI/Graph/Pane/GraphFlowView.hpp"
#include "UI/GraphWindow/GraphPane.hpp"
#include "UI/Hotkeys/HotkeyRecorderButton.hpp"
#include "UI/SceneKit/Cards/PatchEndpointCardItem.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SidePanel/CardHotkeySection.hpp"
#include "UI/SidePanel/ChannelInspector.hpp"
#include "UI/SidePanel/CollapsibleInspectorSection.hpp"
#include "UI/SidePanel/GraphSidePanel.hpp"
#include "UI/SidePanel/InspectorContentRules.hpp"
#include "UI/SidePanel/InspectorDial.hpp"
#include "UI/SidePanel/InspectorRouteList.hpp"
#include "UI/SidePanel/InspectorSlider.hpp"
#include "UI/SidePanel/OutputInspector.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/SidePanel/SourceInspector.hpp"
#include "UI/Support/UITest.hpp"

// The source, output and channel-pair inspectors and the card hotkey section against a patch on the
// simulated hardware: what each shows in which state, their controls driven as a user does, each
// reaching the store, the hardware or the hotkey registry.

namespace fw {
namespace {

using namespace std::chrono_literals;
namespace Rules = InspectorContentRules;

const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000630");
// The uid of the patch's own device is "FW-" followed by the patch id. It is written out here, so
// it must be changed along with kPatch.
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000630";
const std::string kAirPlay = "airplay:kitchen";
const std::string kProgram = "org.example.player";

// Builds a route that starts either at a source, with fromSource set and no fromPair, or at a
// lane, the other way round. A lane is a channel pair of the patch's own device. n is appended as
// the last digit of the id, so it has to be a single digit from 0 to 9 for the UUID to parse, and
// different for each route.
RouteConfig route(int n, std::optional<std::string> source, std::optional<int> fromPair, std::string to, int toPair) {
    RouteConfig r;
    r.id = *UUID::fromString("6F1C2A7E-0000-4000-8000-00000000064" + std::to_string(n));
    r.fromSource = std::move(source);
    r.fromPair = fromPair;
    r.toUID = std::move(to);
    r.toPair = toPair;
    return r;
}

// Five routes with known counts that the tests below depend on: two leave "mic", two arrive at
// "bt", and two arrive at lane 1, one from the microphone and one from lane 0. Adding a route here
// changes headings such as "AUSGEHENDE ROUTEN · 2".
const RouteConfig kMicToSpeakers = route(0, "mic", std::nullopt, "spk", 0);
const RouteConfig kMicToLane = route(1, "mic", std::nullopt, kOwn, 1);
const RouteConfig kLaneToHeadphones = route(2, std::nullopt, 1, "bt", 0);
const RouteConfig kLaneToLane = route(3, std::nullopt, 0, kOwn, 1);
const RouteConfig kProgramToHeadphones = route(4, kProgram, std::nullopt, "bt", 0);

class InspectorContentTest : public test::GraphStoreTest {
protected:
    // Sets up one device for each kind the inspectors tell apart: an input with its own mute, a
    // headset with a headphone volume, a wired and a Bluetooth output. An AirPlay speaker and the
    // patch's own two-lane device stand in the patch alone. The store is made from the finished
    // hardware, and the pane is opened on the store last.
    InspectorContentTest() {
        auto mic = inputDevice("mic");
        mic.inputMute = SimulatedControl{0.0f};
        addDevice(mic);
        // A headset: a microphone with a headphone volume of its own.
        auto headset = inputDevice("headset");
        headset.outputStreams = {2};
        // Half volume, so that the slider test has something to turn down; a start at zero would
        // fail its check that the value lies above the lowest.
        headset.outputVolume = SimulatedDeviceSpec::masterVolume(0.5f);
        addDevice(headset);
        addDevice(outputDevice("spk"));
        auto bluetooth = outputDevice("bt");
        bluetooth.transport = HALTransport::bluetooth;
        addDevice(bluetooth);
        // The signal that the level checks listen for. It reaches "spk" directly and "bt" by way
        // of lane 1.
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
        store = makeStore(PatchConfig{
            .id = kPatch,
            .name = "P",
            .sources = {device("mic"), device("headset"), program(kProgram)},
            .sinks = {device("spk"), device("bt"), PatchEndpoint{.uid = kAirPlay, .kind = Kind::airplay},
                      PatchEndpoint{.uid = kOwn, .pairCount = 2}},
            .routes = {kMicToSpeakers, kMicToLane, kLaneToHeadphones, kLaneToLane, kProgramToHeadphones},
            .routesMigrated = true,
            .laneRoutesMigrated = true});
        showDevices(*store);
        test::internals(*store).refreshInputControls();
        // Counts the store's calls for a save. Setting up a test may count too, so the tests set
        // saves to 0 just before the gesture they measure.
        store->setOnMutation([this] { ++saves; });
        pane = std::make_unique<GraphPane>(*store);
        pane->resize(1200, 900);
        pane->show();
        test::settle();
    }
    // The pane refers to the store, so it is taken down while the store still exists.
    ~InspectorContentTest() override { pane.reset(); }

    template <typename Content>
    Content& open(const ElementRef& selection) {
        pane->selectInspector(selection);
        test::settle();
        return *dynamic_cast<Content*>(pane->inspectorPanel()->content());
    }

    // Looks the endpoint up anew for each check, so no reference is carried across a change of the
    // store. The uid must be in the list, as the result of the search is dereferenced directly; a
    // source that may have gone cannot be asked for here.
    const PatchEndpoint& endpoint(const std::vector<PatchEndpoint>& list, const std::string& uid) const {
        return *std::find_if(list.begin(), list.end(), [&](const PatchEndpoint& e) { return e.uid == uid; });
    }
    // The same rule as for endpoint(): the route must still exist.
    const RouteConfig& routeWith(const UUID& id) const {
        return *std::find_if(store->routes().begin(), store->routes().end(), [&](const RouteConfig& r) { return r.id == id; });
    }

    std::unique_ptr<GraphStore> store;
    std::unique_ptr<GraphPane> pane;
    int saves = 0;
};

// --- What each section shows in which state --------------------------------------------------------

TEST_F(InspectorContentTest, TheSourceSectionsFollowTheDeviceKindAndItsHardware) {
    using S = Rules::SourceSections;
    struct Case {
        const char* what;
        std::string uid;
        S sections;
        const char* muteLabel;
    };
    const Case cases[] = {
        {"a microphone with a mute of its own", "mic", S{.source = true, .deviceInput = true}, "Mikro stumm"},
        {"a headset with a headphone volume", "headset", S{.source = true, .headphone = true, .deviceInput = true},
         "Mix stumm"},
        {"a program: no ducking, no echo cancellation", kProgram, S{.source = true}, "Mix stumm"},
        {"a source that has gone", "gone", S{}, "Mix stumm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rules::sourceSections(PatchSnapshot::of(*store), c.uid), c.sections) << c.what;
        EXPECT_EQ(Rules::sourceMuteLabel(PatchSnapshot::of(*store), c.uid), c.muteLabel) << c.what;
    }

    // A hardware-DSP controller stands in the headphone section's place, though the device has both.
    auto controller = std::make_shared<ShureMV7Controller>(std::make_shared<test::FakeMV7Transport>(), 5s, 1s);
    test::internals(*store).setHardwareDSPModels({{"headset", std::make_shared<HardwareDSPStatusModel>(controller)}});
    // The headset kept its headphone volume, yet headphone is false now: the two sections exclude
    // each other and the controller wins.
    EXPECT_EQ(Rules::sourceSections(PatchSnapshot::of(*store), "headset"), (S{.source = true, .hardwareDSP = true, .deviceInput = true}));

    // std::nullopt leaves the target as it is and changes the switch alone. Only with levelling on
    // is there a target to show.
    store->setSourceAGC(kProgram, true, std::nullopt);
    EXPECT_TRUE(Rules::sourceSections(PatchSnapshot::of(*store), kProgram).levellingTarget);
}

// The kind decides which switches an output offers. "bt" gets the rate hold because the fixture
// gives it the Bluetooth transport; "spk" differs from it in that point alone.
TEST_F(InspectorContentTest, TheOutputBlocksFollowTheKindOfOutput) {
    using B = Rules::OutputBlocks;
    struct Case {
        const char* what;
        std::string uid;
        B blocks;
    };
    const Case cases[] = {
        {"a wired output: exclusive only", "spk", B{.exclusive = true}},
        {"a Bluetooth headset: the 48 kHz hold too", "bt", B{.holdRate = true, .exclusive = true}},
        {"an AirPlay speaker: its state, nothing else", kAirPlay, B{.airPlay = true}},
        {"the patch's own device: neither switch", kOwn, B{}},
    };
    for (const Case& c : cases) EXPECT_EQ(Rules::outputBlocks(PatchSnapshot::of(*store), c.uid), c.blocks) << c.what;
    // The speaker is in the patch, but nothing in the fixture announces it on the network, hence
    // this line.
    EXPECT_EQ(Rules::airPlayLine(PatchSnapshot::of(*store), kAirPlay), "AirPlay · nicht im Netz");
}

TEST_F(InspectorContentTest, RouteListsTexts) {
    // A lane-to-lane route is listened to from its origin and is no input of its target.
    EXPECT_EQ(Rules::laneIncoming(PatchSnapshot::of(*store), 1).size(), 1u);
    // Two routes end in lane 1, kMicToLane and kLaneToLane. The list holds the first alone; the
    // second turns up below as a monitor of lane 0, where it starts.
    EXPECT_EQ(Rules::laneIncoming(PatchSnapshot::of(*store), 1)[0].id, kMicToLane.id);
    ASSERT_EQ(Rules::laneMonitors(PatchSnapshot::of(*store), 0).size(), 1u);
    EXPECT_EQ(Rules::laneMonitors(PatchSnapshot::of(*store), 0)[0].id, kLaneToLane.id);
    EXPECT_EQ(Rules::sourceRoutes(PatchSnapshot::of(*store), "mic").size(), 2u);
    EXPECT_EQ(Rules::outputRoutes(PatchSnapshot::of(*store), "bt").size(), 2u);

    // Halves round up: 0.125 gives 12.5 and so "13 %", and 0.005 gives 0.5 and so "1 %". A gain
    // that is small but not zero can thus still show as more than nothing.
    const std::pair<double, const char*> percents[] = {{0.5, "50 %"}, {2, "200 %"}, {0.125, "13 %"}, {0.005, "1 %"}, {0, "0 %"}};
    for (const auto& [value, text] : percents) EXPECT_EQ(Rules::percentText(value), text) << value;
    // The picker has two segments, while a stored range may be any number. It is rounded to the
    // nearer one, with 1.5 going to 2.
    for (const auto& [scale, segment] : {std::pair{1.0f, 1}, {1.2f, 1}, {1.49f, 1}, {1.5f, 2}, {1.7f, 2}, {2.0f, 2}})
        EXPECT_EQ(Rules::rangeSegment(scale), segment) << scale;
}

// Several notices can apply at once and a single one is shown. The second row sets all three
// conditions, so it passes only if the conflict is asked first; the third leaves two standing and
// expects the refusal.
TEST(InspectorContentRulesTest, TheHotkeyNoticeIsTheFirstThatApplies) {
    using Tint = Rules::HotkeyNote::Tint;
    struct Case {
        const char* what;
        std::optional<std::string> conflict;
        bool failed;
        bool enabled;
        std::optional<Tint> tint;
    };
    const Case cases[] = {
        {"nothing to tell", std::nullopt, false, true, std::nullopt},
        {"a conflict outranks the rest", "Mikro", true, false, Tint::warn},
        {"a refusal outranks hotkeys being off", std::nullopt, true, false, Tint::alert},
        {"hotkeys off", std::nullopt, false, false, Tint::secondary},
    };
    for (const Case& c : cases) {
        const auto note = Rules::hotkeyNote(c.conflict, c.failed, c.enabled);
        // The tint alone identifies the notice, and no notice is compared as an empty optional, so
        // both outcomes fit one check.
        EXPECT_EQ(note ? std::optional(note->tint) : std::nullopt, c.tint) << c.what;
    }
    EXPECT_EQ(Rules::hotkeyNote("Mikro", false, true)->text, "Auch belegt mit: Mikro");
    EXPECT_EQ(Rules::hotkeyAction(HotkeyCard::pair(kPatch, 1)), "Schaltet dieses Kanalpaar stumm bzw. wieder auf.");
    EXPECT_EQ(Rules::hotkeyAction(HotkeyCard::sink(kPatch, "spk")), "Schaltet diesen Ausgang ein bzw. aus.");
}

// --- The inspectors in the pane --------------------------------------------------------------------

TEST_F(InspectorContentTest, TheSourceInspectorEditsTheSourceAndTheDeviceMute) {
    auto& source = open<SourceInspector>(ElementRef::source("mic"));
    EXPECT_EQ(source.headings(), (std::vector<std::string>{"QUELLE", "ABSENKEN", "ECHO-UNTERDRÜCKUNG", "AUTO-PEGEL",
                                                           "AUSGEHENDE ROUTEN · 2"}));
    EXPECT_EQ(source.routes()->rows().size(), 2u);
    EXPECT_EQ(source.routes()->rows()[0]->titleLabel()->text(), QStringLiteral("spk"));

    // The device's own mute: the hardware mutes, the mix mute stays.
    EXPECT_EQ(source.muteSwitch()->text(), QStringLiteral("Mikro stumm"));
    // The change is read straight after the click with no settling in between: the mute reaches
    // the hardware within the click.
    source.muteSwitch()->click();
    EXPECT_TRUE(store->hardware().inputControls("mic")->muted.value_or(false));
    EXPECT_FALSE(endpoint(store->sources(), "mic").muted);
    EXPECT_TRUE(source.muteSwitch()->isChecked());

    // "Aktiv" flips what the store holds, whatever the switch showed.
    source.activeSwitch()->setChecked(false);
    source.activeSwitch()->click();
    EXPECT_FALSE(endpoint(store->sources(), "mic").enabled);
    EXPECT_FALSE(source.activeSwitch()->isChecked());

    // The range changes the card's fader, not the dial's span.
    source.rangePicker()->choose("2");
    EXPECT_EQ(endpoint(store->sources(), "mic").gainScaleMax, 2.0f);
    store->setSourceGain("mic", 2.0f);
    // Full gain on the wider range reads 200%, so the dial covers 0 to 2 even when the card's
    // fader ends at 1. The dials write the percent sign without a space, the sliders with one.
    EXPECT_EQ(source.gainDial()->valueText(), "200%");

    // Levelling on shows its target row with the kept target; off hides it and keeps the target.
    EXPECT_EQ(source.targetSlider(), nullptr);
    source.levellingSwitch()->click();
    ASSERT_NE(source.targetSlider(), nullptr);
    EXPECT_EQ(source.targetText()->text(), QStringLiteral("30 %"));
    source.targetSlider()->moveTo(0.8);
    EXPECT_FLOAT_EQ(endpoint(store->sources(), "mic").agcTarget, 0.8f);
    source.levellingSwitch()->click();
    EXPECT_EQ(source.targetSlider(), nullptr);
    EXPECT_FLOAT_EQ(endpoint(store->sources(), "mic").agcTarget, 0.8f);
}

// The mix-gain dial is heard at the speakers as it turns and stored once when it is let go.
TEST_F(InspectorContentTest, TheMixGainDialIsHeardAtOnceAndStoredOncePerGesture) {
    start(*store);
    // Gives the started engine time to bring the signal to the speakers before the level is
    // measured.
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);
    auto& dial = *open<SourceInspector>(ElementRef::source("mic")).gainDial();
    int told = 0;
    // Counts the store's notices of a change, apart from the saves. The subscription must stay
    // alive for the whole gesture, hence the named variable.
    const Subscription counting = store->changed.connect([&](const PatchChange&) { ++told; });
    saves = 0;
    const QPointF centre = dial.knobRect().center();
    // Builds the mouse events as Qt sends them: a move names no button of its own and reports the
    // held one in buttons, while the release names the left button and reports none as held.
    const auto pointer = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, dial.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(&dial, &event);
    };
    pointer(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    // Seven steps of 10 pixels, 70 pixels downwards in all, take the gain from 100% to 0.
    for (int i = 1; i <= 7; ++i) pointer(QEvent::MouseMove, centre + QPointF(0, 10 * i), Qt::LeftButton);
    EXPECT_EQ(dial.valueText(), "0%");
    VirtualTime::advance(300ms);
    EXPECT_LT(level("spk", 0), 1e-4f) << "heard during the drag";
    EXPECT_EQ(endpoint(store->sources(), "mic").gainL, 1.0f) << "not stored yet";
    EXPECT_EQ(told, 0);
    EXPECT_EQ(saves, 0);

    // Let go at the centre, not where the drag ended. The gain still has to be stored as 0, so the
    // position of the release must not count as another step of the drag.
    pointer(QEvent::MouseButtonRelease, centre, Qt::NoButton);
    test::settle();
    EXPECT_EQ(endpoint(store->sources(), "mic").gainL, 0.0f);
    EXPECT_EQ(endpoint(store->sources(), "mic").gainR, 0.0f);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(saves, 1);
    VirtualTime::advance(300ms);
    EXPECT_LT(level("spk", 0), 1e-4f);
}

// Every slider of the inspector is one gesture: heard (or set on the device) and shown as it moves, and
// stored, told and saved once when let go.
TEST_F(InspectorContentTest, ASliderIsHeardAsItMovesAndStoredOncePerGesture) {
    publishOwnDevice(*store);
    showDevices(*store);
    // The levelling target has a slider only while levelling is on, and the last case needs it.
    store->setSourceAGC("mic", true, std::nullopt);
    start(*store);
    VirtualTime::advance(200ms);
    const AudioObjectID headset = *hardware.deviceID("headset");
    struct Case {
        const char* what;
        // A function and not a pointer, because opening the inspector of one case takes the place
        // of the one before. The widgets are fetched when their turn comes.
        std::function<std::pair<InspectorSlider*, QLabel*>()> open;
        std::function<float()> stored;
        /// Puts the stored value back, so that the next case starts from a patch that is heard.
        std::function<void(float)> restore;
        /// What is heard: a level at an output or a device's volume; none where levelling takes its time.
        std::function<float()> heard;
        float lowest;
        const char* lowestText;
        int saves;
    };
    const Case cases[] = {
        {"a route row's gain",
         [&] {
             InspectorRouteRow* row = open<SourceInspector>(ElementRef::source("mic")).routes()->rows()[0];
             return std::pair{row->gainSlider(), row->percentLabel()};
         },
         [&] { return routeWith(kMicToSpeakers.id).gain; }, [&](float v) { store->setRouteGain(kMicToSpeakers.id, v); },
         [&] { return level("spk", 0); }, 0, "0 %", 1},
        {"the lane's gain",
         [&] {
             auto& lane = open<ChannelInspector>(ElementRef::lane(1));
             return std::pair{lane.gainSlider(), lane.gainText()};
         },
         [&] { return store->pairGain(kOwn, 1); }, [&](float v) { store->setPairGain(kOwn, 1, v); },
         [&] { return level("bt", 0); }, 0, "0 %", 1},
        {"an output's mix gain",
         [&] {
             auto& output = open<OutputInspector>(ElementRef::output("bt"));
             return std::pair{output.mixSlider(), output.mixText()};
         },
         [&] { return store->sinkMixGain("bt"); }, [&](float v) { store->setSinkMixGain("bt", v); },
         [&] { return level("bt", 0); }, 0, "0 %", 1},
        {"a headset's headphone volume",
         [&] {
             auto& source = open<SourceInspector>(ElementRef::source("headset"));
             return std::pair{source.headphoneSlider(), source.headphoneText()};
         },
         [&] { return *store->hardware().inputControls("headset")->headphoneVolume; },
         [&](float v) { store->setInputHeadphoneVolume("headset", v); },
         [&] { return DeviceVolume::get(headset, HALScope::output).value_or(-1); }, 0, "0 %", 0},
        {"the levelling target",
         [&] {
             auto& source = open<SourceInspector>(ElementRef::source("mic"));
             return std::pair{source.targetSlider(), source.targetText()};
         },
         [&] { return endpoint(store->sources(), "mic").agcTarget; },
         [&](float v) { store->setSourceAGC("mic", std::nullopt, v); }, nullptr, 0.05f, "5 %", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [slider, text] = c.open();
        ASSERT_NE(slider, nullptr);
        const float before = c.stored();
        // A slider that already stood at its lowest value would not move, and the checks after the
        // release would tell nothing.
        ASSERT_GT(before, c.lowest);
        if (c.heard) {
            ASSERT_GT(c.heard(), 1e-3f);
        }
        int told = 0;
        const Subscription counting = store->changed.connect([&](const PatchChange&) { ++told; });
        saves = 0;

        // Pressed on its handle and dragged past its start, not let go.
        QStyleOptionSlider option;
        // Qt keeps a slider's own style option protected, so it is filled in by hand to ask the
        // style where the handle lies. The press has to hit the handle: elsewhere on the groove it
        // could make the slider jump instead of starting a drag.
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = option.sliderValue = slider->value();
        const QPoint handle =
            slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
        QTest::mousePress(slider, Qt::LeftButton, {}, handle);
        // Goes left in steps of 10 pixels and past the edge, so that the slider is held at its
        // minimum. From a handle at x = 100 the moves go to 90, 80 and so on down to -30.
        for (int x = handle.x() - 10; x > -40; x -= 10) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, handle.y()), slider->mapToGlobal(QPointF(x, handle.y())),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
        }
        VirtualTime::advance(300ms);
        test::settle();
        if (c.heard) {
            EXPECT_LT(c.heard(), 1e-4f) << "heard as it moves";
        }
        EXPECT_EQ(text->text(), QString::fromUtf8(c.lowestText)) << "shown as it moves";
        // An exact comparison on purpose: the stored number must be untouched, not merely close.
        EXPECT_EQ(c.stored(), before) << "not stored yet";
        EXPECT_EQ(told, 0);
        EXPECT_EQ(saves, 0);

        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(0, handle.y()));
        test::settle();
        EXPECT_FLOAT_EQ(c.stored(), c.lowest);
        EXPECT_EQ(told, 1);
        EXPECT_EQ(saves, c.saves);
        EXPECT_EQ(text->text(), QString::fromUtf8(c.lowestText));
        // Restoring counts as a change of its own. It comes after the checks, and the next round
        // starts with a new counter and saves at 0, so it does not spill over. The time after it
        // lets the signal come back for the next check of the level.
        c.restore(before);
        VirtualTime::advance(300ms);
        test::settle();
    }
}

// The wheel over the inspector's sliders and pickers scrolls the inspector and changes nothing the user did
// not pick, also where the wheel itself would give a picker the focus; once a click or Tab gives one the
// keyboard, the wheel turns it.
TEST_F(InspectorContentTest, TheWheelScrollsPastSlidersAndPickersTheUserDidNotPick) {
    // Both switches are needed for the controls under test to exist: levelling for the target
    // slider, echo cancellation for the speaker picker.
    store->setSourceAGC("mic", true, std::nullopt);
    store->setEchoCancel("mic", true);
    // Low enough for the inspector to be taller than its view; without something to scroll, the
    // check of the scroll bar could not hold.
    pane->resize(1200, 420);
    // A widget reports focus only in an active window, so the checks with hasFocus() depend on
    // this.
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    auto& source = open<SourceInspector>(ElementRef::source("mic"));
    // The section is no QObject class of its own: its picker is found by its name.
    QComboBox* echoPicker = nullptr;
    for (auto* box : source.findChildren<QComboBox*>())
        if (box->accessibleName() == QStringLiteral("Boxen")) echoPicker = box;
    ASSERT_NE(echoPicker, nullptr);
    QScrollBar& page = *pane->inspectorPanel()->body()->verticalScrollBar();
    ASSERT_GT(page.maximum(), 0) << "the microphone's inspector scrolls";
    struct Case {
        const char* what;
        QWidget* control;
        // All three values are read as text, so that a gain, a target and a chosen speaker go
        // through the same comparison. A reference that follows the default has no uid and gets a
        // word of its own.
        std::function<std::string()> value;
    };
    const Case cases[] = {
        {"a route row's gain", source.routes()->rows()[0]->gainSlider(),
         [&] { return std::to_string(routeWith(kMicToSpeakers.id).gain); }},
        {"the levelling target", source.targetSlider(),
         [&] { return std::to_string(endpoint(store->sources(), "mic").agcTarget); }},
        {"the echo reference", echoPicker,
         [&] { return endpoint(store->sources(), "mic").echoOutputUID.value_or("system default"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = c.value();
        // Back to the top for each control, so that a later value above 0 comes from this
        // control's wheel turns.
        page.setValue(0);
        saves = 0;
        for (int notch = 0; notch < 3; ++notch) test::turnWheel(*c.control, QPoint(4, 4), -1);
        test::settle();
        EXPECT_EQ(c.value(), before);
        EXPECT_EQ(saves, 0);
        EXPECT_FALSE(c.control->hasFocus()) << "the wheel gives no focus";
        EXPECT_GT(page.value(), 0) << "the inspector scrolled instead";

        // Focus given with the reason of the Tab key stands for the user's pick. After it a single
        // notch has to change the value, and with one save.
        c.control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.control->hasFocus());
        test::turnWheel(*c.control, QPoint(4, 4), -1);
        test::settle();
        EXPECT_NE(c.value(), before) << "picked, it takes the wheel";
        EXPECT_EQ(saves, 1);
    }
}

TEST_F(InspectorContentTest, AHeadsetShowsItsHeadphoneVolumeAndAProgramNoDeviceSections) {
    auto& headset = open<SourceInspector>(ElementRef::source("headset"));
    EXPECT_EQ(headset.headings(),
              (std::vector<std::string>{"QUELLE", "HARDWARE", "ABSENKEN", "ECHO-UNTERDRÜCKUNG", "AUTO-PEGEL",
                                        "AUSGEHENDE ROUTEN · 0"}));
    // isVisibleTo() asks whether the box would show if the inspector did, so the answer does not
    // depend on the state of the pane around it.
    EXPECT_TRUE(headset.routes()->emptyBox()->isVisibleTo(&headset));
    ASSERT_NE(headset.headphoneSlider(), nullptr);
    headset.headphoneSlider()->moveTo(0.25);
    EXPECT_FLOAT_EQ(store->hardware().inputControls("headset")->headphoneVolume.value_or(0), 0.25f);

    auto& program = open<SourceInspector>(ElementRef::source(kProgram));
    EXPECT_FALSE(program.sections().deviceInput);
    EXPECT_EQ(program.headphoneSlider(), nullptr);
}

TEST_F(InspectorContentTest, ARouteRowEditsItsRouteSilentlyAndDeletesIt) {
    auto& source = open<SourceInspector>(ElementRef::source("mic"));
    InspectorRouteRow* row = source.routes()->rows()[0];
    // Drops what was played while the fixture and the inspector were set up, so that the list
    // speaks of the slider alone.
    sounds.played.clear();
    row->gainSlider()->moveTo(2.0);
    EXPECT_FLOAT_EQ(routeWith(kMicToSpeakers.id).gain, 2.0f);
    EXPECT_EQ(row->percentLabel()->text(), QStringLiteral("200 %"));
    EXPECT_TRUE(sounds.played.empty()) << "the row's slider is silent";
    row->channels()->choose("left");
    EXPECT_EQ(routeWith(kMicToSpeakers.id).fromChannel, "left");

    // The row belongs to the route being deleted, so the pointer is not used after this. Four of
    // the five routes remain, and one of the microphone's two.
    row->deleteButton()->click();
    test::settle();
    EXPECT_EQ(store->routes().size(), 4u);
    EXPECT_EQ(source.routes()->rows().size(), 1u);
    EXPECT_EQ(source.routesHeading()->text(), QStringLiteral("AUSGEHENDE ROUTEN · 1"));
}

TEST_F(InspectorContentTest, TheOutputInspectorKeepsTheBalanceAndFoldsItsRoutes) {
    store->setSinkChannelMixGain("bt", 0, 0.2f);
    store->setSinkChannelMixGain("bt", 1, 0.8f);
    auto& output = open<OutputInspector>(ElementRef::output("bt"));
    EXPECT_EQ(output.mixText()->text(), QStringLiteral("80 %"));
    // The slider stands for the louder channel, 0.8 here, and scales both. Moving it to 0.4 halves
    // them, so 0.2 and 0.8 become 0.1 and 0.4 and the ratio of 1 to 4 stays.
    output.mixSlider()->moveTo(0.4);
    EXPECT_FLOAT_EQ(endpoint(store->sinks(), "bt").gainL, 0.1f);
    EXPECT_FLOAT_EQ(endpoint(store->sinks(), "bt").gainR, 0.4f);

    output.exclusiveSwitch()->click();
    EXPECT_TRUE(endpoint(store->sinks(), "bt").exclusiveWhenConnected);
    ASSERT_NE(output.holdSwitch(), nullptr);
    // The switch exists for a Bluetooth output. On stores the rate of 48000; off removes the value
    // altogether and does not set it to zero.
    output.holdSwitch()->click();
    EXPECT_EQ(endpoint(store->sinks(), "bt").holdSampleRate, 48000.0);
    output.holdSwitch()->click();
    EXPECT_FALSE(endpoint(store->sinks(), "bt").holdSampleRate);

    EXPECT_FALSE(output.routesSection()->isExpanded()) << "folded when first shown";
    EXPECT_EQ(output.routesSection()->header()->text(), QStringLiteral("EINGEHENDE ROUTEN · 2"));
    output.routesSection()->setExpanded(true);
    ASSERT_EQ(output.routes()->rows().size(), 2u);
    // The rows follow the order of the patch's routes: the one from lane 1 first, the program's
    // second.
    EXPECT_EQ(output.routes()->rows()[1]->titleLabel()->text(), QString::fromStdString(kProgram));
    EXPECT_EQ(output.routes()->rows()[1]->detailLabel()->text(), QString::fromStdString("→ " + store->pairName("bt", 0)));
    store->removeRoute(kProgramToHeadphones.id);
    EXPECT_EQ(output.routesSection()->header()->text(), QStringLiteral("EINGEHENDE ROUTEN · 1"));
    EXPECT_TRUE(output.routesSection()->isExpanded()) << "an edit keeps the fold";

    EXPECT_EQ(open<OutputInspector>(ElementRef::output("spk")).holdSwitch(), nullptr) << "a wired output holds no rate";
}

TEST_F(InspectorContentTest, TheChannelInspectorSetsTheLaneAndListsItsRoutes) {
    start(*store);
    auto& lane = open<ChannelInspector>(ElementRef::lane(1));
    // kLaneToLane also ends in this lane but is not counted among the inputs. The one monitor is
    // kLaneToHeadphones.
    EXPECT_EQ(lane.incomingHeading()->text(), QStringLiteral("EINGÄNGE · 1"));
    EXPECT_EQ(lane.monitorsHeading()->text(), QStringLiteral("ABHÖREN · 1"));
    EXPECT_EQ(lane.incoming()->rows()[0]->titleLabel()->text(), QStringLiteral("mic"));
    EXPECT_EQ(lane.incoming()->rows()[0]->detailLabel()->text(), QString::fromStdString("→ " + store->pairName(kOwn, 1)));
    EXPECT_EQ(lane.monitors()->rows()[0]->titleLabel()->text(), QStringLiteral("bt"));

    lane.gainSlider()->moveTo(2.0);
    EXPECT_FLOAT_EQ(store->pairGain(kOwn, 1), 2.0f);
    EXPECT_EQ(lane.gainText()->text(), QStringLiteral("200 %"));
    lane.muteSwitch()->click();
    EXPECT_TRUE(store->isPairMuted(kOwn, 1));
    // Unmuted elsewhere: the stale switch still flips what the store holds.
    store->setPairMuted(kOwn, 1, false);
    // The store was unmuted behind the switch, which is now made to show muted whatever it had
    // picked up. The click clears the switch, yet the store goes from unmuted to muted, since it
    // is the stored state that is flipped.
    lane.muteSwitch()->setChecked(true);
    lane.muteSwitch()->click();
    EXPECT_TRUE(store->isPairMuted(kOwn, 1));

    // Lane 0 has a route leaving it but none that feeds it, so its list of inputs shows the empty
    // box.
    auto& empty = open<ChannelInspector>(ElementRef::lane(0));
    EXPECT_EQ(empty.incomingHeading()->text(), QStringLiteral("EINGÄNGE · 0"));
    EXPECT_TRUE(empty.incoming()->emptyBox()->isVisibleTo(&empty));
}

// Taking the source out of the patch closes the panel. Losing only its device does not, as the
// tests further down show.
TEST_F(InspectorContentTest, TheSourcePanelClosesWhenTheSourceGoes) {
    open<SourceInspector>(ElementRef::source("headset"));
    store->removeSource("headset");
    test::settle();
    EXPECT_EQ(pane->inspectorPanel(), nullptr);
}

// --- The card hotkey section -----------------------------------------------------------------------

class CardHotkeyTest : public InspectorContentTest {
protected:
    // The registry is shared by the whole process, so the test puts its fake keyboard in place
    // before it loads the bindings. Card presses arrive in the pressed list through onCard, which
    // holds a pointer to this test.
    CardHotkeyTest() {
        GlobalHotkeys::shared().setBackend(keys);
        GlobalHotkeys::shared().syncFromDefaults();
        GlobalHotkeys::shared().onCard = [this](const HotkeyCard& card) { pressed.push_back(card); };
    }
    // Runs before keys and pressed are destroyed, so the shared registry is told to forget while
    // the objects it was given still exist.
    ~CardHotkeyTest() override { GlobalHotkeys::shared().forgetState(); }

    // For cards that can carry a hotkey: the section is dereferenced directly, and a route has
    // none.
    CardHotkeySection& section(const ElementRef& selection) {
        pane->selectInspector(selection);
        test::settle();
        return *pane->inspectorPanel()->hotkeySection();
    }

    test::FakeHotkeys keys;
    std::vector<HotkeyCard> pressed;
};

TEST_F(CardHotkeyTest, ARecordedKeyIsRegisteredSystemWideAtOnce) {
    CardHotkeySection& mic = section(ElementRef::source("mic"));
    EXPECT_FALSE(mic.removeButton()->isEnabled()) << "nothing to remove yet";
    EXPECT_EQ(mic.notice(), nullptr);
    EXPECT_EQ(mic.actionText()->text(), QStringLiteral("Schaltet diese Quelle stumm bzw. wieder auf."));

    QTest::mouseClick(mic.recorder(), Qt::LeftButton);
    // The click starts the recorder, and the next key with its modifiers is what it takes. Qt's
    // Control is stored as cmdKey and Alt as optionKey.
    QTest::keyClick(mic.recorder(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    test::settle();
    const HotkeyCard card = HotkeyCard::source(kPatch, "mic");
    const auto binding = GlobalHotkeys::shared().cardBinding(card);
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->label, "mic");
    EXPECT_EQ(binding->modifiers, HotkeyBinding::cmdKey | HotkeyBinding::optionKey);
    ASSERT_FALSE(keys.numbers().empty());
    EXPECT_EQ(keys.numbers().back(), GlobalHotkeys::firstCardNumber);
    // Plays the system's part: the fake reports the registered number, and the registry has to
    // find the card that belongs to it.
    keys.press(GlobalHotkeys::firstCardNumber);
    test::settle();
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0], card);

    // The section shows the registry anew: the recorder holds the keys, the remove button works.
    CardHotkeySection& shown = *pane->inspectorPanel()->hotkeySection();
    EXPECT_TRUE(shown.removeButton()->isEnabled());

    // The same keys on a lane's card are stored all the same, with the other owner named.
    CardHotkeySection& lane = section(ElementRef::lane(1));
    QTest::mouseClick(lane.recorder(), Qt::LeftButton);
    QTest::keyClick(lane.recorder(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    test::settle();
    ASSERT_NE(lane.notice(), nullptr);
    EXPECT_EQ(lane.notice()->text(), QStringLiteral("Auch belegt mit: mic"));
    // The conflict blocked nothing, so there is a binding to remove. Removal is by card: the lane
    // loses its keys, and the microphone's card is not addressed.
    lane.removeButton()->click();
    test::settle();
    EXPECT_FALSE(GlobalHotkeys::shared().cardBinding(HotkeyCard::pair(kPatch, 1)));
    EXPECT_FALSE(lane.removeButton()->isEnabled());

    // Routes and link groups carry no hotkey.
    pane->selectInspector(ElementRef::route(kMicToSpeakers.id));
    test::settle();
    EXPECT_EQ(pane->inspectorPanel()->hotkeySection(), nullptr);
}

// A microphone unplugged stays in the patch: its inspector stays open and says so.
TEST_F(InspectorContentTest, ASourceWhoseDeviceGoesKeepsItsInspector) {
    start(*store);
    open<SourceInspector>(ElementRef::source("mic"));
    // Removes the device alone; the source stays in the patch's configuration. Showing the
    // devices, refreshing and rebuilding then take the store through the change of hardware by
    // hand.
    hardware.removeDevice("mic");
    showDevices(*store);
    store->refresh();
    store->rebuild("Gerätewechsel");
    test::advanceUI(500ms);
    ASSERT_NE(pane->inspectorPanel(), nullptr);
    EXPECT_EQ(pane->inspectorPanel()->subtitle(), "GERÄT NICHT VERBUNDEN");
}

// The same over the flow graph, opened with the card's gear as in the program: the card drawn anew for
// the missing device asks for nothing, and its gear stays marked; back again, the panel stays too.
TEST_F(InspectorContentTest, ASourceWhoseDeviceGoesKeepsItsInspectorOverTheFlowGraph) {
    GraphFlowView* flow = nullptr;
    // Replaces the fixture's pane by one whose graph is made here, which gives the test access to
    // the flow view. flow is captured by reference and declared first, as the factory writes to
    // it.
    pane = std::make_unique<GraphPane>(*store, [&flow](PatchViewFeed& s, GraphWindow::GraphContent content, QWidget* parent) {
        GraphPane* host = nullptr;
        // The pane is found by climbing from the parent widget, because the member still holds the
        // old pane until the new one is fully built and assigned.
        for (QWidget* w = parent; w && !host; w = w->parentWidget()) host = dynamic_cast<GraphPane*>(w);
        GraphFlowView::Services services;
        services.selectInspector = [host](const ElementRef& selection) { host->selectInspector(selection); };
        services.inspected = [host] { return host->inspector().selection; };
        flow = new GraphFlowView(s, content == GraphWindow::GraphContent::horizontalFlow, std::move(services), parent);
        return flow;
    });
    pane->resize(1400, 900);
    pane->show();
    test::settle();
    start(*store);
    ASSERT_NE(flow, nullptr);
    // A function, since the card is drawn anew when the device goes or comes back. A pointer kept
    // across the loop could refer to the old card.
    const auto card = [&] { return flow->sourceCard("mic"); };
    ASSERT_TRUE(card() && card()->settingsButton());
    card()->settingsButton()->click();
    test::advanceUI(500ms);
    ASSERT_NE(pane->inspectorPanel(), nullptr);

    auto mic = inputDevice("mic");
    mic.inputMute = SimulatedControl{0.0f};
    // First pulled, then plugged in again. The second round starts from what the first left
    // behind, so the panel has to survive both changes in a row.
    for (const bool present : {false, true}) {
        if (present)
            addDevice(mic);
        else
            hardware.removeDevice("mic");
        showDevices(*store);
        store->refresh();
        store->rebuild("Gerätewechsel");
        test::advanceUI(500ms);
        ASSERT_NE(pane->inspectorPanel(), nullptr) << (present ? "plugged in again" : "pulled");
        EXPECT_EQ(pane->inspector().selection, ElementRef::source("mic"));
        // One comparison for both rounds: the notice must be there while the device is missing and
        // gone when it is back.
        EXPECT_EQ(pane->inspectorPanel()->subtitle() == "GERÄT NICHT VERBUNDEN", !present);
        ASSERT_TRUE(card());
        EXPECT_TRUE(card()->context().settingsSelected);
    }
}

// Pictures of the three inspectors and the hotkey section over the graph, for people to look at.
TEST_F(InspectorContentTest, ScreenshotsOfTheSourceOutputAndLaneInspectors) {
    // Larger than the fixture's pane, to give the inspectors more room in the pictures. Nothing is
    // compared here; the test fails only if an inspector cannot be opened.
    pane->resize(1400, 1000);
    store->setSourceAGC("mic", true, std::nullopt);
    // Each picture once the panel has come in.
    const auto shot = [&](const std::string& name) {
        test::advanceUI(200ms);
        test::saveScreenshot(*pane, name);
    };
    open<SourceInspector>(ElementRef::source("mic"));
    shot("inspector-source");
    open<SourceInspector>(ElementRef::source("headset"));
    shot("inspector-source-headset");
    // The list of routes is folded when first shown, so it is opened to appear in the picture.
    open<OutputInspector>(ElementRef::output("bt")).routesSection()->setExpanded(true);
    shot("inspector-output");
    open<OutputInspector>(ElementRef::output(kAirPlay));
    shot("inspector-output-airplay");
    open<ChannelInspector>(ElementRef::lane(1));
    shot("inspector-lane");
}

}  // namespace
}  // namespace fw
