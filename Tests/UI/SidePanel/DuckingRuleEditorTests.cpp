// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <stdexcept>

#include "App/Ducking/DuckCoordinatorFixture.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/SidePanel/DuckingRuleEditor.hpp"
#include "UI/SidePanel/DuckingRuleEditorRules.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/SidePanel/SectionHost.hpp"
#include "UI/Support/UITest.hpp"

// A microphone's ducking rule made in its inspector section against real patch stores and the duck
// coordinator on the simulated hardware, and heard at the speaker.

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Entry = DuckCoordinator::CatalogEntry;
using Group = DuckCoordinator::Group;
namespace Rules = DuckingRuleEditorRules;

const Rules::ValueRow& row(std::string_view label) {
    for (const auto& r : Rules::valueRows())
        if (r.label == label) return r;
    throw std::logic_error("no row");
}

TEST(DuckingRuleEditorRules, ValueRowsHoldTypedNumbersToTheirRangesAndReadTheLocale) {
    const struct {
        std::string_view row;
        double typed;
        float stored;
    } clamps[] = {{"Schwelle", -80, -70}, {"Schwelle", -5, -10},  {"Absenkung", -12.5, -12.5}, {"Absenkung", 3, 0},
                  {"Attack", 0, 1},       {"Attack", 250, 200},   {"Release", 5000, 2000},     {"Release", 10, 50}};
    for (const auto& c : clamps) EXPECT_EQ(Rules::clampToRow(row(c.row), c.typed), c.stored) << c.row << " " << c.typed;

    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(Rules::parseNumber("12,5", german), 12.5);
    EXPECT_EQ(Rules::parseNumber(" -40 ", german), -40);
    EXPECT_EQ(Rules::parseNumber("laut", german), std::nullopt);
    EXPECT_EQ(Rules::parseNumber("", german), std::nullopt);
    // A value the slider left with a fraction is shown without one; it keeps its fraction in the rule.
    EXPECT_EQ(Rules::numberText(-18.4f, german), "-18");
    EXPECT_EQ(Rules::numberText(1250.6, QLocale(QLocale::English)), "1,251");
}

TEST(DuckingRuleEditorRules, TheMenuOffersWhatIsNotATargetYetAndRowsNameWhatTheCatalogueKnows) {
    const UUID patch = UUID::random();
    const Entry whole{DuckTarget::patch(patch), Group::patches, "Stream", "ganzer Patch"};
    const Entry speakers{DuckTarget::sink(patch, "spk"), Group::outputs, "Boxen", "in Stream"};
    const Entry music{DuckTarget::source(patch, "music"), Group::sources, "Musik", "in Stream"};
    const std::vector<Entry> catalog{whole, speakers, music};

    DuckRule rule = Rules::defaultRule();
    const auto titles = [&] {
        std::vector<std::string> result;
        for (const auto& section : Rules::addMenu(catalog, rule)) {
            result.push_back(section.title);
            for (const auto& entry : section.entries) result.push_back(" " + Rules::itemTitle(entry));
        }
        return result;
    };
    EXPECT_THAT(titles(), ElementsAre("PATCHES · VIRTUELLE GERÄTE", " Stream — ganzer Patch", "AUSGÄNGE",
                                      " Boxen — in Stream", "EINZELNE QUELLEN", " Musik — in Stream"));
    // Every output a target: no header for the outputs.
    rule = Rules::withTarget(rule, speakers.id);
    EXPECT_THAT(titles(), ElementsAre("PATCHES · VIRTUELLE GERÄTE", " Stream — ganzer Patch", "EINZELNE QUELLEN",
                                      " Musik — in Stream"));

    // A target of a patch that has gone stays in the rule, named by nothing.
    const DuckTarget gone = DuckTarget::sink(UUID::random(), "old");
    rule = Rules::withTarget(Rules::withTarget(rule, gone), gone);
    const auto rows = Rules::targetRows(catalog, rule);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].entry, speakers);
    EXPECT_EQ(rows[1].entry, std::nullopt);
    EXPECT_EQ(Rules::withoutTarget(rule, gone).targets, std::vector{speakers.id});
}

// Patch "A": the microphone (muted in the mix, so only its rule acts on what is heard), a line input
// playing a sine and a program; the speaker "spk". The microphone's editor is open.
class DuckingRuleEditorTest : public test::DuckCoordinatorTest {
protected:
    DuckingRuleEditorTest() {
        addDevice(inputDevice("mic"));
        addDevice(inputDevice("line"));
        addDevice(outputDevice("spk"));
        hardware.setInputSignal("line", SimulatedSignal::sine(1000, 0.5f));
        PatchEndpoint voice = device("mic");
        voice.muted = true;
        store = &addPatch(PatchConfig{
            .id = kA, .name = "A", .sources = {voice, device("line"), program("org.example.music")},
            .sinks = {device("spk")}});
        feed = std::make_unique<PatchViewFeed>(*store);
        editor = host->hold(new DuckingRuleEditor(*feed, ElementRef::source("mic"), coordinator), *feed);
        test::settle();
    }
    ~DuckingRuleEditorTest() override {
        host.reset();
        for (int slot = 0; slot < DuckBus::capacity; ++slot) DuckBus::shared().set(slot, 1.0f);
    }

    std::optional<DuckRule> stored() const { return store->sources()[0].duckRule; }

    /// The add menu as shown: section titles, and items indented by a space.
    std::vector<std::string> menu() const {
        std::vector<std::string> lines;
        for (QAction* action : editor->addButton()->menu()->actions())
            lines.push_back((action->isSeparator() ? "" : " ") + utf8(action->text()));
        return lines;
    }
    void choose(const std::string& item) {
        for (QAction* action : editor->addButton()->menu()->actions())
            if (utf8(action->text()) == item) return action->trigger();
        ADD_FAILURE() << "no menu item " << item;
    }
    void type(int rowIndex, const QString& text) {
        QLineEdit& field = *editor->valueRows()[static_cast<std::size_t>(rowIndex)].field;
        field.selectAll();
        QTest::keyClicks(&field, text);
        QTest::keyClick(&field, Qt::Key_Return);
        test::settle();
    }

    /// The level the speaker plays now (its last 5 ms), in dB.
    float db() { return 20 * std::log10(hardware.outputLevel("spk", 0, 240)); }
    /// Milliseconds until the speaker has come from 10 % to 90 % of the way between two gains.
    double tenToNinetyMs(float full, float fromGain, float toGain) {
        const auto reached = [&](float fraction) {
            const float gain = hardware.outputLevel("spk", 0, 240) / full;
            const float target = fromGain + fraction * (toGain - fromGain);
            return toGain < fromGain ? gain <= target : gain >= target;
        };
        int ten = -1;
        for (int ms = 1; ms <= 3000; ++ms) {
            VirtualTime::advance(1ms);
            if (ten < 0 && reached(0.1f)) ten = ms;
            if (ten >= 0 && reached(0.9f)) return ms - ten;
        }
        return -1;
    }

    GraphStore* store = nullptr;
    std::unique_ptr<PatchViewFeed> feed;
    std::unique_ptr<test::SectionHost> host = std::make_unique<test::SectionHost>();
    DuckingRuleEditor* editor = nullptr;
};

TEST_F(DuckingRuleEditorTest, TheSwitchStoresTheStartingRuleAndTargetsComeFromTheMenu) {
    // No rule yet: the title and the switch, off, and nothing else.
    EXPECT_FALSE(editor->toggle()->isChecked());
    EXPECT_FALSE(editor->ruleBody()->isVisible());
    EXPECT_EQ(stored(), std::nullopt);

    QTest::mouseClick(editor->toggle(), Qt::LeftButton);
    test::settle();
    ASSERT_TRUE(stored());
    const DuckRule first = *stored();
    EXPECT_TRUE(first.enabled);
    EXPECT_TRUE(first.targets.empty());
    EXPECT_EQ(std::tuple(first.thresholdDb, first.amountDb, first.attackMs, first.releaseMs),
              std::tuple(-32.0f, -18.0f, 20.0f, 400.0f));
    EXPECT_TRUE(editor->ruleBody()->isVisible());
    EXPECT_TRUE(editor->emptyNote()->isVisible());
    EXPECT_FALSE(editor->warning()->isVisible());
    EXPECT_EQ(editor->valueRows()[0].field->text(), QStringLiteral("-32"));

    // The patch's own device is one of its outputs; the microphone is never its own target.
    EXPECT_THAT(menu(), ElementsAre("PATCHES · VIRTUELLE GERÄTE", " A — ganzer Patch", "AUSGÄNGE", " spk — in A",
                                    " A — in A", "EINZELNE QUELLEN", " line — in A", " org.example.music — in A"));
    choose("line — in A");
    test::settle();
    EXPECT_EQ(stored()->targets, std::vector{DuckTarget::source(kA, "line")});
    EXPECT_EQ(stored()->id, first.id);
    EXPECT_FALSE(editor->emptyNote()->isVisible());
    ASSERT_EQ(editor->targetNames().size(), 1u);
    EXPECT_EQ(editor->targetNames()[0]->text(), QStringLiteral("line"));
    EXPECT_THAT(menu(), ElementsAre("PATCHES · VIRTUELLE GERÄTE", " A — ganzer Patch", "AUSGÄNGE", " spk — in A",
                                    " A — in A", "EINZELNE QUELLEN", " org.example.music — in A"));
    test::settle();
    test::saveScreenshot(*host, "inspector-ducking-editor");

    // Off and on again: the same rule.
    QTest::mouseClick(editor->toggle(), Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(editor->ruleBody()->isVisible());
    QTest::mouseClick(editor->toggle(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(stored(), Rules::withTarget(first, DuckTarget::source(kA, "line")));

    // Typed values are held to their rows; text that is no number changes nothing.
    type(0, QStringLiteral("-80"));
    type(3, QStringLiteral("5000"));
    type(2, QStringLiteral("schnell"));
    EXPECT_EQ(stored()->thresholdDb, -70);
    EXPECT_EQ(stored()->releaseMs, 2000);
    EXPECT_EQ(stored()->attackMs, 20);
    EXPECT_EQ(editor->valueRows()[2].field->text(), QStringLiteral("20"));
    EXPECT_EQ(editor->valueRows()[0].slider->value(), -7000);

    QTest::mouseClick(editor->removeButtons()[0], Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(stored()->targets.empty());
    EXPECT_TRUE(editor->emptyNote()->isVisible());
}

// A drag on a value row shows its value in the field as it goes and stores the rule once when let go; a step
// of its own (a key, a click on the track) is stored at once.
TEST_F(DuckingRuleEditorTest, AValueRowsDragStoresTheRuleOncePerGesture) {
    QTest::mouseClick(editor->toggle(), Qt::LeftButton);
    test::settle();
    int told = 0;
    const Subscription counting = store->changed.connect([&](const PatchChange&) { ++told; });
    QSlider& threshold = *editor->valueRows()[0].slider;
    threshold.setSliderDown(true);
    for (const int position : {-3500, -4000, -4500}) threshold.setValue(position);
    test::settle();
    EXPECT_EQ(editor->valueRows()[0].field->text(), QStringLiteral("-45"));
    EXPECT_EQ(stored()->thresholdDb, -32) << "not stored while held";
    EXPECT_EQ(told, 0);
    threshold.setSliderDown(false);
    test::settle();
    EXPECT_EQ(stored()->thresholdDb, -45);
    EXPECT_EQ(told, 1);

    threshold.setValue(-4000);
    EXPECT_EQ(stored()->thresholdDb, -40);
    EXPECT_EQ(told, 2);
}

TEST_F(DuckingRuleEditorTest, ATargetThatHasGoneIsNamedUnavailableAndOnlyHardwareInputsHaveTheSection) {
    store->setDuckRule("mic", rule({DuckTarget::sink(kB, "elsewhere"), DuckTarget::sink(kA, "spk")}));
    test::settle();
    ASSERT_EQ(editor->targetNames().size(), 2u);
    EXPECT_EQ(editor->targetNames()[0]->text(), QStringLiteral("Nicht verfügbar"));
    EXPECT_EQ(editor->targetNames()[0]->palette().color(QPalette::WindowText), Color::fwMuted());
    EXPECT_EQ(editor->targetNames()[1]->text(), QStringLiteral("spk"));
    QTest::mouseClick(editor->removeButtons()[0], Qt::LeftButton);
    test::settle();
    EXPECT_EQ(stored()->targets, std::vector{DuckTarget::sink(kA, "spk")});

    DuckingRuleEditor program(*feed, ElementRef::source("org.example.music"), coordinator);
    EXPECT_TRUE(program.isHidden());
    // A source removed from the patch stays a target, named unavailable in the muted colour and removable.
    store->setDuckRule("mic", rule({DuckTarget::source(kA, "org.example.music"), DuckTarget::sink(kA, "spk")}));
    store->removeSource("org.example.music");
    test::settle();
    ASSERT_EQ(editor->targetNames().size(), 2u);
    EXPECT_EQ(editor->targetNames()[0]->text(), QStringLiteral("Nicht verfügbar"));
    EXPECT_EQ(editor->targetNames()[0]->palette().color(QPalette::WindowText), Color::fwMuted());
    QTest::mouseClick(editor->removeButtons()[0], Qt::LeftButton);
    test::settle();
    EXPECT_EQ(stored()->targets, std::vector{DuckTarget::sink(kA, "spk")});
    // A source that goes takes its section along.
    store->removeSource("mic");
    test::settle();
    EXPECT_TRUE(editor->isHidden());
}

TEST_F(DuckingRuleEditorTest, ARuleMadeInTheEditorLowersItsTargetWhileTheMicrophoneSpeaks) {
    start(*store);
    ASSERT_TRUE(store->isRunning());
    const float before = db();
    EXPECT_NEAR(before, -9.03, 0.1);  // the line's half-scale sine
    const float full = hardware.outputLevel("spk", 0, 240);

    QTest::mouseClick(editor->toggle(), Qt::LeftButton);
    test::settle();
    choose("line — in A");
    type(1, QStringLiteral("-12"));
    type(2, QStringLiteral("50"));
    type(3, QStringLiteral("200"));
    test::settle();
    VirtualTime::advance(300ms);
    EXPECT_NEAR(db(), before, 0.05) << "a silent microphone lowers nothing";

    hardware.setInputSignal("mic", SimulatedSignal::sine(300, 0.3f));  // a voice far above −32 dB
    const float floor = std::pow(10.0f, -12.0f / 20);
    EXPECT_NEAR(tenToNinetyMs(full, 1, floor), 2.2 * 50, 15);
    VirtualTime::advance(400ms);
    EXPECT_NEAR(db(), before - 12, 0.3);

    hardware.setInputSignal("mic", SimulatedSignal::silence());
    EXPECT_NEAR(tenToNinetyMs(full, floor, 1), 2.2 * 200, 20);
    VirtualTime::advance(1s);
    EXPECT_NEAR(db(), before, 0.05);
}

}  // namespace
}  // namespace fw
