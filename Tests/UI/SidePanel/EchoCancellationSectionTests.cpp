// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <functional>

#include "App/Support/GraphStoreFixture.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/SidePanel/EchoCancellationSection.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/SidePanel/SectionHost.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/Palette.hpp"

// The echo-cancellation sections of two microphones of one patch, switched and pointed at speakers
// with the mouse, their status lines following what the running engine does.

namespace fw {
namespace {

const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000626");

// The status lines are compared with these texts word for word, so a change of wording in the
// section has to be made here too. kWaiting and kActive also pick the expected colour in the
// status test.
const std::string kWaiting = "Wird aktiv, sobald das Gerät läuft.";
const std::string kVoice = "Dieses Mikro läuft selbst über diese Boxen. Dann würde auch deine Stimme entfernt.";
const std::string kActive = "Aktiv";
const std::string kNotFound = "Boxen-Ausgang nicht gefunden — das Mikro läuft unverändert.";

// Microphones mic and micB and a program in patch "P", which plays to the speaker "spk"; the room's
// speakers "room" are the system's default output and no output of the patch.
class EchoCancellationSectionTest : public test::GraphStoreTest {
protected:
    // The order matters. The devices and the default output stand before the store is made from
    // them, the patch's own device is published before the device list is shown, and the feed
    // needs the store. hold() ties each section to the feed, so a change of the patch redraws it
    // without the test calling refresh().
    EchoCancellationSectionTest() {
        addDevice(inputDevice("mic"));
        addDevice(inputDevice("micB"));
        addDevice(outputDevice("spk"));
        addDevice(outputDevice("room"));
        hardware.setDefaultOutputDevice("room");
        store = makeStore(PatchConfig{.id = kPatch,
                                      .name = "P",
                                      .sources = {device("mic"), device("micB"), program("org.example.music")},
                                      .sinks = {device("spk")}});
        publishOwnDevice(*store);
        showDevices(*store);
        feed = std::make_unique<PatchViewFeed>(*store);
        // The loop runs in the order of the patch's sources, so sections[0] and sources()[0] are
        // both "mic". mic() and micB() rely on it.
        for (const char* uid : {"mic", "micB"})
            sections.push_back(host->hold(new EchoCancellationSection(*feed, ElementRef::source(uid)), *feed));
        test::settle();
    }
    // The host takes its sections and their subscriptions down while the feed and the store they
    // refer to still exist.
    ~EchoCancellationSectionTest() override { host.reset(); }

    EchoCancellationSection& mic() { return *sections[0]; }
    EchoCancellationSection& micB() { return *sections[1]; }

    static std::vector<std::string> entries(const EchoCancellationSection& section) {
        std::vector<std::string> texts;
        for (int i = 0; i < section.picker()->count(); ++i) texts.push_back(utf8(section.picker()->itemText(i)));
        return texts;
    }
    // The ASSERT leaves only this function, not the calling test: an entry that is not found is
    // reported and the test goes on with the old choice.
    static void choose(EchoCancellationSection& section, const std::string& entry) {
        const int index = section.picker()->findText(qs(entry));
        ASSERT_GE(index, 0) << entry;
        section.picker()->setCurrentIndex(index);
        // Qt sends activated() for a user's choice and not for setCurrentIndex(), so the signal is
        // emitted by hand. For "room" in the list of three the index is 2.
        Q_EMIT section.picker()->activated(index);
        test::settle();
    }
    static std::string status(const EchoCancellationSection& section) { return utf8(section.statusLine()->text()); }

    std::unique_ptr<GraphStore> store;
    std::unique_ptr<PatchViewFeed> feed;
    std::unique_ptr<test::SectionHost> host = std::make_unique<test::SectionHost>();
    // Plain pointers: the host's layout makes the sections children of the host, which deletes
    // them. They are dangling once the host is reset.
    std::vector<EchoCancellationSection*> sections;
};

TEST_F(EchoCancellationSectionTest, TheSwitchAndTheSpeakersAreStoredAndThePickerOffersOnlyRealOutputs) {
    EXPECT_FALSE(mic().toggle()->isChecked());
    EXPECT_FALSE(mic().details()->isVisible()) << "off: the heading and the switch only";

    QTest::mouseClick(mic().toggle(), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(store->sources()[0].echoCancelEnabled);
    EXPECT_TRUE(mic().details()->isVisible());
    // Neither the patch's own device nor the driver's clock device, though both are outputs.
    EXPECT_THAT(entries(mic()), ::testing::ElementsAre("Standard-Ausgabe (room)", "spk", "room"));
    EXPECT_EQ(mic().picker()->currentIndex(), 0);
    EXPECT_EQ(status(mic()), kWaiting);
    EXPECT_EQ(mic().statusLine()->palette().color(QPalette::WindowText), GraphUITheme::Drawer::secondaryText());

    choose(mic(), "room");
    EXPECT_EQ(store->sources()[0].echoOutputUID, "room");
    test::saveScreenshot(*host, "inspector-echo-section");
    choose(mic(), "Standard-Ausgabe (room)");
    EXPECT_EQ(store->sources()[0].echoOutputUID, std::nullopt) << "the standard entry follows the default again";

    // Speakers that have gone stay chosen, under the name the inspector gives outputs.
    store->setEchoOutput("mic", "gone");
    test::settle();
    EXPECT_THAT(entries(mic()), ::testing::ElementsAre("Standard-Ausgabe (room)", "spk", "room", "Output"));
    EXPECT_EQ(mic().picker()->currentText(), QStringLiteral("Output"));

    // A default output the patch does not list: an en dash in place of its name.
    std::vector<AudioDevice> outputs = store->outputs();
    std::erase_if(outputs, [](const AudioDevice& d) { return d.uid == "room"; });
    // Only the store's list loses "room"; the simulated hardware still names it as the default.
    // The first entry therefore has a default it cannot put a name to.
    test::internals(*store).setOutputs(std::move(outputs));
    test::settle();
    EXPECT_EQ(entries(mic())[0], "Standard-Ausgabe (\u2013)");
}

// The steps share one fixture and build on each other, so their order is part of the test. micB
// follows the default output "room" until the step that points it at "gone", and its texts change
// before that only because the engine starts and mic is switched off.
TEST_F(EchoCancellationSectionTest, TheStatusFollowsTheCancellerOfTheRunningEngine) {
    using Edit = std::function<void()>;
    const struct {
        const char* what;
        Edit edit;
        std::string mic;
        std::string micB;
    } steps[] = {
        {"both on, stopped", [&] { QTest::mouseClick(mic().toggle(), Qt::LeftButton);
                                   QTest::mouseClick(micB().toggle(), Qt::LeftButton); },
         kWaiting, kWaiting},
        {"the patch's own speaker as the reference", [&] { choose(mic(), "spk"); }, kVoice, kWaiting},
        {"started: the engine cancels on the first microphone only", [&] { start(*store); }, kVoice, kNotFound},
        {"the room's speakers", [&] { choose(mic(), "room"); }, kActive, kNotFound},
        {"the first switched off: the second takes over", [&] { QTest::mouseClick(mic().toggle(), Qt::LeftButton); },
         "", kActive},
        {"speakers that are not there", [&] { store->setEchoOutput("micB", "gone"); }, "", kNotFound},
        {"stopped", [&] { store->stop(); }, "", kWaiting},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        letFadeOutPlay();
        test::settle();
        // With the switch off the details are hidden, and an empty text stands for that, whatever
        // the hidden line still holds.
        EXPECT_EQ(mic().details()->isVisible() ? status(mic()) : "", step.mic);
        EXPECT_EQ(status(micB()), step.micB);
        // Three tones for four texts: running, waiting, and a warning for the rest. In this table
        // micB reaches the warning through kNotFound alone.
        const QColor tone = step.micB == kActive    ? Color::fwRun()
                            : step.micB == kWaiting ? GraphUITheme::Drawer::secondaryText()
                                                    : Color::fwWarn();
        EXPECT_EQ(micB().statusLine()->palette().color(QPalette::WindowText), tone);
    }
}

TEST_F(EchoCancellationSectionTest, OnlyHardwareInputsHaveTheSection) {
    EchoCancellationSection program(*feed, ElementRef::source("org.example.music"));
    EXPECT_TRUE(program.isHidden());
    // The section in the host learns of the removal through the feed and hides itself. The host
    // stays shown, so isHidden() here speaks of the section's own state.
    store->removeSource("mic");
    test::settle();
    EXPECT_TRUE(mic().isHidden());
}

}  // namespace
}  // namespace fw
