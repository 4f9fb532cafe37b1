// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include "App/Support/DevicesStoreFixture.hpp"
#include "App/Support/HardwareColumns.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Controls/GraphCardStatusModule.hpp"
#include "UI/MenuBar/PanelButton.hpp"
#include "UI/Meters/MeterStripView.hpp"
#include "UI/StreamerBar/StreamerBar.hpp"
#include "UI/StreamerBar/StreamerBarRules.hpp"
#include "UI/StreamerBar/StreamerPultWindow.hpp"
#include "UI/Support/UITest.hpp"

// The stream bar on screen (offscreen), driven by the user's gestures, against a device store on the
// simulated hardware under virtual time.

namespace fw {
namespace {

using namespace std::chrono_literals;

// Presses the bar's faders, tiles and buttons in a real window and compares the result with the
// patch's store, the simulated devices and the tiles' texts. open() writes the patches to the
// devices file, builds the DevicesStore from it and puts the window on top; bar() and its controls
// can be used only after that. Settings such as the taper are shared beyond a single test, so a
// test that changes the taper puts it back.
class StreamerBarTest : public test::DevicesStoreTest {
protected:
    StreamerBarTest() {
        addDevice(inputDevice("mic"));
        hardware.setInputSignal("mic", SimulatedSignal::sine(440, 0.4f));
        SimulatedDeviceSpec phones = outputDevice("phones");
        phones.name = "Studiohörer";
        // The headphones get a volume of their own on the device, which the headphone fader sets.
        phones.outputVolume = SimulatedDeviceSpec::masterVolume(0.7f);
        addDevice(phones);
        SimulatedDeviceSpec speakers = outputDevice("spk");
        speakers.name = "Lautsprecher";
        addDevice(speakers);
    }

    // Every patch takes "mic" as its one source, so the tests differ only in outputs and in
    // whether the patch runs.
    static PatchConfig patch(const char* name, std::vector<PatchEndpoint> sinks, bool running = false) {
        return PatchConfig{.name = name, .sources = {device("mic")}, .sinks = std::move(sinks), .running = running};
    }

    StreamerPultWindow& open(const std::vector<PatchConfig>& patches) {
        // The file has to be written before the store is made, since the store is to come up with
        // these patches. The second of UI time then lets it settle before the window is built.
        writeDevicesFile(patches);
        devices = makeDevices();
        devices->requestMicAndRefreshAll();
        test::advanceUI(1s);
        window = std::make_unique<StreamerPultWindow>(*devices);
        window->show();
        test::settle();
        return *window;
    }

    StreamerBar& bar() { return window->bar(); }
    // Clicks where the bar shows `fraction`. For a widget 224 wide, 0.5 gives x = 24 + 0.5 · 200 =
    // 124. The cut to whole pixels is why the gains are compared with a tolerance of 0.01.
    static void pressAt(QWidget& widget, double fraction) {
        // The stack's bars begin right of its 24-point label column.
        const double x = 24 + fraction * (widget.width() - 24);
        QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(static_cast<int>(x), widget.height() / 2));
    }

    std::unique_ptr<DevicesStore> devices;
    // Declared after the store it refers to, so that it is destroyed before it.
    std::unique_ptr<StreamerPultWindow> window;
};

TEST_F(StreamerBarTest, TheBarFollowsTheSelectedElseTheFirstRunningPatch) {
    open({patch("Podcast", {device("spk")})});
    // With all patches gone the bar has no store and no controls, so its pointers are null; the
    // window keeps its least width all the same.
    devices->replaceAllDevices({});
    test::settle();
    EXPECT_FALSE(bar().store());
    EXPECT_FALSE(bar().micButton()) << "no patch: only the background";
    EXPECT_GE(window->width(), StreamerPultWindow::minimumWidth);
    devices->replaceAllDevices({patch("Podcast", {device("spk")}), patch("Spiele", {device("spk")})});
    devices->requestMicAndRefreshAll();
    test::advanceUI(3s);
    EXPECT_EQ(bar().store()->name(), "Podcast");

    // Without a selection the running patch is the one to show. Only the second is started, so a
    // bar that simply took the first would be caught.
    devices->setSelectedID(std::nullopt);
    devices->devices()[1]->rebuild("Start");
    test::advanceUI(1s);
    ASSERT_TRUE(devices->devices()[1]->isRunning());
    EXPECT_EQ(bar().store()->name(), "Spiele") << "the first running patch";
    devices->setSelectedID(devices->devices()[0]->id());
    test::settle();
    EXPECT_EQ(bar().store()->name(), "Podcast") << "the selection wins at once";
}

TEST_F(StreamerBarTest, TheStreamMixFaderSetsPairZeroOfTheOwnDeviceAlongTheTaper) {
    open({patch("Podcast", {device("phones")}, true)});
    GraphStore& p = *bar().store();
    const std::string own = p.ownDeviceUID();
    ASSERT_TRUE(bar().streamFader());
    EXPECT_EQ(bar().streamTile()->model().primary, "100 %");
    EXPECT_EQ(bar().streamTile()->model().secondary, "+0.0 dB");

    pressAt(*bar().streamFader(), 0.5);
    test::settle();
    // The tile shows the position and the patch holds the gain: at 50 % the taper gives 0.5³ =
    // 0.125.
    EXPECT_NEAR(p.pairGain(own, 0), 0.125f, 0.01f);
    EXPECT_EQ(bar().streamTile()->model().primary, "50 %");
    // The setting is changed while the bar is open, and the same press now has to store 0.5
    // itself.
    UserDefaults::standard().set("gainTaperLinear", true);
    pressAt(*bar().streamFader(), 0.5);
    test::settle();
    EXPECT_NEAR(p.pairGain(own, 0), 0.5f, 0.01f);
    // Put back at once, since the setting would otherwise reach the tests that follow.
    UserDefaults::standard().set("gainTaperLinear", false);
    // A double click sets the gain to exactly 1, without the tolerance a press needs.
    test::doubleClick(*bar().streamFader(), QPoint(60, 10));
    test::settle();
    EXPECT_EQ(p.pairGain(own, 0), 1.0f);

    // The tile's button mutes the stream mix: the meter goes dark and the tile says how to undo it.
    QTest::mouseClick(bar().streamTile()->actionButton(), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(p.isPairMuted(own, 0));
    EXPECT_FALSE(bar().streamFader()->model().on);
    EXPECT_EQ(bar().streamFader()->model().colorScales, (std::vector<double>{0, 0}));
    EXPECT_EQ(bar().streamTile()->model().actionHelp, "Stream-Mix einschalten");
}

// A drag on the stream fader is heard at once on the patch's own device and shown on its tile; the patch
// takes it as one change when the fader is let go.
TEST_F(StreamerBarTest, ADragOnTheStreamFaderIsHeardAtOnceAndStoredOnce) {
    open({patch("Podcast", {device("phones")}, true)});
    GraphStore& p = *bar().store();
    const std::string own = p.ownDeviceUID();
    // The patch has to be audible before the drag; otherwise the silence measured later would
    // prove nothing.
    ASSERT_GT(level(own, 0), 1e-3f);
    int told = 0;
    const Subscription counting = p.changed.connect([&](const PatchChange&) { ++told; });
    HorizontalMeterVolumeStack& fader = *bar().streamFader();
    // The same conversion as in pressAt(), as a point, because press, moves and release are sent
    // separately here.
    const auto at = [&](double fraction) {
        return QPoint(static_cast<int>(24 + fraction * (fader.width() - 24)), fader.height() / 2);
    };

    QTest::mousePress(&fader, Qt::LeftButton, {}, at(0.9));
    for (const double fraction : {0.6, 0.3, 0.0}) {
        // Built by hand so that the move carries the held left button; the bar is to see a drag
        // and not a hover.
        QMouseEvent move(QEvent::MouseMove, at(fraction), fader.mapToGlobal(at(fraction)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&fader, &move);
    }
    // Gives the lowered gain time to arrive in the sound. The button is still down, so what is
    // heard and shown must differ from what the patch holds.
    test::advanceUI(300ms);
    EXPECT_LT(level(own, 0), 1e-4f) << "heard as it moves";
    EXPECT_EQ(bar().streamTile()->model().primary, "0 %");
    EXPECT_EQ(p.pairGain(own, 0), 1.0f) << "not stored yet";
    EXPECT_EQ(told, 0);

    QTest::mouseRelease(&fader, Qt::LeftButton, {}, at(0.0));
    test::settle();
    EXPECT_EQ(p.pairGain(own, 0), 0.0f);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(bar().streamTile()->model().primary, "0 %");
}

TEST_F(StreamerBarTest, TheHeadphoneSectionSetsTheDeviceVolumeAndItsOutputIsChosenAndKept) {
    open({patch("Podcast", {device("phones")}, true)});
    GraphStore& p = *bar().store();
    ASSERT_TRUE(bar().phonesFader());
    EXPECT_FALSE(bar().picker()) << "one output: no choice";
    EXPECT_EQ(bar().phonesTile()->model().label, "STUDIOHÖRER");

    pressAt(*bar().phonesFader(), 0.3);
    test::settle();
    // The fader sets the device's own volume without the taper: 0.3 of the way is a volume of 0.3,
    // shown as 30 % and -10.5 dB.
    EXPECT_NEAR(test::outputVolumes(p).at("phones"), 0.3f, 0.01f);
    EXPECT_EQ(bar().phonesTile()->model().primary, "30 %");
    EXPECT_EQ(bar().phonesTile()->model().secondary, "-10.5 dB");
    QTest::mouseClick(bar().phonesTile()->actionButton(), Qt::LeftButton);
    test::settle();
    // The tile's button mutes the device itself, not a gain inside the patch.
    EXPECT_TRUE(test::outputHWMuted(p).at("phones"));
    EXPECT_EQ(bar().phonesFader()->model().colorScales, (std::vector<double>{0, 0}));

    // A second output brings the picker; the choice is kept for the next time.
    p.addSink("spk");
    test::settle();
    ASSERT_TRUE(bar().picker());
    // The menu is made without being popped up, so the test can trigger an entry directly. Its
    // order is that of the patch's outputs, with the tick on the current one.
    auto menu = bar().makePickerMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("✓ Studiohörer"));
    menu->actions()[1]->trigger();
    test::settle();
    // The uid is stored under the rules' key, and the tile's label changes to the new output in
    // the same step.
    EXPECT_EQ(UserDefaults::standard().stringValue(StreamerBarRules::headphoneKey), "spk");
    EXPECT_EQ(bar().phonesTile()->model().label, "LAUTSPRECHER");
}

TEST_F(StreamerBarTest, TheMicrophoneButtonMutesEveryMicrophone) {
    open({patch("Podcast", {device("phones")}), patch("Spiele", {device("spk")})});
    EXPECT_EQ(bar().micButton()->look().symbol, "mic.fill");
    bar().micButton()->click();
    test::settle();
    // Goes through all patches and not just the one on the bar: "Spiele" is neither shown nor
    // running and must be muted as well.
    for (const auto& patch : devices->devices()) EXPECT_TRUE(patch->sources().front().muted) << patch->name();
    EXPECT_EQ(bar().micButton()->look().symbol, "mic.slash.fill");
}

TEST_F(StreamerBarTest, ScreenshotOfTheStreamBar) {
    PatchConfig podcast = patch("Podcast", {device("phones"), device("spk")}, true);
    open({podcast, patch("Spiele", {device("spk")}), patch("Musik", {device("spk")})});
    GraphStore& p = *bar().store();
    p.setPairGain(p.ownDeviceUID(), 0, 0.5f);
    p.setOutputVolume("phones", 0.6f);
    // Lets sound flow long enough for the meters to rise, so that the picture shows them moving;
    // the check below makes sure of it.
    test::advanceUI(700ms);
    ASSERT_TRUE(bar().picker());
    EXPECT_GT(bar().streamFader()->model().levels.front(), 0.0f) << "the meters move";
    test::saveScreenshot(*window, "stream-bar");
}

}  // namespace
}  // namespace fw
