// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <clocale>

#include "Foundation/FileIO.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/TestEnvironment.hpp"
#include "UI/Settings/DriverSectionModel.hpp"
#include "UI/Settings/GeneralSettingsRules.hpp"
#include "UI/Settings/StreamDeckPluginInstall.hpp"
#include "UI/Settings/VisualsSettingsRules.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Checks the rules behind the settings pages without opening a window: plain functions turn stored
// values into slider positions, captions, colours and button states, and tables of inputs pin the
// results. Some tests go through the process-wide UserDefaults, and the one on defaults needs its
// settings unstored when it starts. The driver rows are built from facts passed in, while the
// Stream Deck lookups read files below the test home, first absent and then written. The table
// loops print the stored value or the case's name with a failure.
TEST(GeneralSettingsRules, SliderPositionsComeFromTheStoredFrames) {
    struct Case {
        std::int64_t stored;
        int io;
        int prime;
    };
    // The IO column takes exact steps: 384 and 768 are not among them and fall to position 0, as
    // does a negative count. The prime column takes the nearest step, and the lower one on a tie:
    // 512 lies nearer to 768 than to 0 and gives 1, while 896 lies 128 from both 768 and 1024 and
    // stays at 1. 100000 is held at the last position, 6.
    const Case cases[] = {
        {0, 0, 0},        {128, 1, 0},   {256, 2, 0},   {384, 0, 0},      {512, 3, 1},  {768, 0, 1},
        {896, 0, 1},      {1024, 4, 2},  {300, 0, 0},   {1280, 0, 2},     {4096, 0, 6}, {100000, 0, 6},
        {-500, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GeneralSettings::ioPosition(c.stored), c.io) << c.stored;
        EXPECT_EQ(GeneralSettings::primePosition(c.stored), c.prime) << c.stored;
    }
}

TEST(GeneralSettingsRules, APositionStoresTheNearestStepWithinTheTable) {
    using GeneralSettings::ioSteps;
    using GeneralSettings::primeSteps;
    EXPECT_EQ(GeneralSettings::stepAt(ioSteps, 0), 0);
    // A fractional position rounds to the nearest index, a half upwards: 2.4 reads index 2, 256
    // frames, and 2.5 reads index 3, 512 frames.
    EXPECT_EQ(GeneralSettings::stepAt(ioSteps, 2.4), 256);
    EXPECT_EQ(GeneralSettings::stepAt(ioSteps, 2.5), 512);
    // Positions past either end are held to the table: 9 reads the last IO entry, and -3 below
    // reads the first prime entry.
    EXPECT_EQ(GeneralSettings::stepAt(ioSteps, 9), 1024);
    EXPECT_EQ(GeneralSettings::stepAt(primeSteps, -3), 0);
    EXPECT_EQ(GeneralSettings::stepAt(primeSteps, 6), 4096);
}

// Captions read the stored value, not the slider, and print a decimal point also under a German locale.
TEST(GeneralSettingsRules, CaptionsNameFramesAndMillisecondsAt48kHz) {
    // The locale belongs to the whole process, so it is put back at the end; left in place it
    // would reach tests that run later in the same process.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(GeneralSettings::ioCaption(0), "Automatisch — System-Default bleibt unangetastet.");
    // Milliseconds are frames divided by 48: 256 / 48 = 5.33 prints as 5.3, and 384 / 48 prints as
    // 8.0 with its decimal kept.
    EXPECT_EQ(GeneralSettings::ioCaption(256), "256 Frames ≈ 5.3 ms pro Zyklus.");
    EXPECT_EQ(GeneralSettings::ioCaption(384), "384 Frames ≈ 8.0 ms pro Zyklus.");
    EXPECT_EQ(GeneralSettings::primeCaption(0), "Automatisch — 4 IO-Zyklen Vorlauf, gekoppelt an die IO-Puffergröße.");
    EXPECT_EQ(GeneralSettings::primeCaption(768),
              "768 Frames ≈ 16.0 ms Grundlatenz — weniger = niedrigere Latenz, mehr = robuster gegen Aussetzer.");
    // substr counts bytes, not characters: "≈" takes three in UTF-8, so these 20 characters are 22
    // bytes long.
    EXPECT_EQ(GeneralSettings::primeCaption(512).substr(0, 22), "512 Frames ≈ 10.7 ms");
    std::setlocale(LC_ALL, "C");
}

TEST(GeneralSettingsRules, UnstoredAndMistypedSettingsReadAsTheirDefaults) {
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(GeneralSettings::storedIOBufferFrames(defaults), 256);
    EXPECT_EQ(GeneralSettings::storedPrimeFrames(defaults), 0);
    EXPECT_EQ(GeneralSettings::storedControlRebuildMs(defaults), 200);
    // Text under a number's key must read as the default of 256, not as 0, which would mean
    // automatic.
    defaults.set(GeneralSettings::ioBufferFramesKey, std::string("viel"));
    EXPECT_EQ(GeneralSettings::storedIOBufferFrames(defaults), 256);
    // Entry 4 is the choice of 0 ms. A value outside the list gives -1 rather than the nearest
    // entry, unlike the prime slider.
    EXPECT_EQ(GeneralSettings::indexOf(GeneralSettings::controlRebuildChoices(), std::int64_t(0)), 4);
    EXPECT_EQ(GeneralSettings::indexOf(GeneralSettings::controlRebuildChoices(), std::int64_t(300)), -1);
}

TEST(VisualsSettingsRules, PresetSelectionAndResetFollowTheStoredAccent) {
    struct Case {
        const char* stored;
        std::optional<std::size_t> preset;
        bool reset;
    };
    // Reset is offered for anything but #9D7BFF, whose letters may be in either case, so
    // unreadable text such as "lila" can be reset too. A preset matches in either case as well,
    // but a leading blank already breaks the match.
    const Case cases[] = {
        {"#9D7BFF", std::nullopt, false}, {"#9d7bff", std::nullopt, false}, {"#3B82F6", 1, true},
        {"#3b82f6", 1, true},             {"#7C3AED", 0, true},             {"lila", std::nullopt, true},
        {"#123456", std::nullopt, true},  {" #3B82F6", std::nullopt, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VisualsSettings::selectedPreset(c.stored), c.preset) << c.stored;
        EXPECT_EQ(VisualsSettings::offersReset(c.stored), c.reset) << c.stored;
    }
    // Unreadable text falls back to the accent colour, so the well has a colour to show.
    EXPECT_EQ(VisualsSettings::wellColor("lila"), Color::fwAccent());
    EXPECT_EQ(VisualsSettings::wellColor("#3b82f6"), QColor(0x3B, 0x82, 0xF6));
}

TEST(VisualsSettingsRules, APickedColourIsStoredAsUpperCaseHexRoundedHalfAway) {
    EXPECT_EQ(VisualsSettings::hexText(QColor(Qt::red)), "#FF0000");
    // Half of 255 is 127.5, which rounds away from zero to 128, hex 80.
    EXPECT_EQ(VisualsSettings::hexText(QColor::fromRgbF(0.5f, 0.0f, 1.0f)), "#8000FF");
    EXPECT_EQ(VisualsSettings::hexText(QColor(0x3b, 0x82, 0xf6)), "#3B82F6");
    EXPECT_EQ(VisualsSettings::hexText(QColor::fromRgbF(1.2f, -0.1f, 0.5f)), "#FF0080") << "held to the range";
    // An invalid colour yields no text at all, so it can't be mistaken for black.
    EXPECT_EQ(VisualsSettings::hexText(QColor()), std::nullopt);
}

TEST(VisualsSettingsRules, TheGapIsReadWithinItsRangeAndTheStoredValueIsLeftAlone) {
    UserDefaults& defaults = UserDefaults::standard();
    struct Case {
        std::optional<PlistValue> stored;
        double gap;
        const char* text;
    };
    // Numbers are held to 24 through 128, and whole numbers are read like fractional ones. Text
    // reads as the lower end, 24, while a missing value gives the default, 32. The caption cuts
    // the fraction off: 57.9 is shown as 57 though the gap itself keeps it.
    const Case cases[] = {
        {std::nullopt, 32, "32 pt"}, {PlistValue(200.0), 128, "128 pt"}, {PlistValue(10.0), 24, "24 pt"},
        {PlistValue(30.0), 30, "30 pt"}, {PlistValue(std::int64_t(64)), 64, "64 pt"}, {PlistValue("weit"), 24, "24 pt"},
        {PlistValue(57.9), 57.9, "57 pt"},
    };
    for (const Case& c : cases) {
        // Removing the key for the unstored case keeps the table independent of its order, since
        // the store carries values from one pass to the next.
        if (c.stored)
            defaults.set(VisualsSettings::gridGapKey, *c.stored);
        else
            defaults.remove(VisualsSettings::gridGapKey);
        EXPECT_DOUBLE_EQ(VisualsSettings::gridGap(defaults), c.gap);
        EXPECT_EQ(VisualsSettings::gapValueText(VisualsSettings::gridGap(defaults)), c.text);
        EXPECT_EQ(defaults.object(VisualsSettings::gridGapKey), c.stored) << "reading changes nothing";
    }
    EXPECT_EQ(VisualsSettings::gapAccessibleValue(30), "30 Punkte");
    EXPECT_EQ(VisualsSettings::gapPosition(24), 0);
    // The 104 points between 24 and 128 are split into 26 steps of 4, so position 2 is 24 + 2 * 4
    // = 32.
    EXPECT_EQ(VisualsSettings::gapPosition(128), 26);
    EXPECT_EQ(VisualsSettings::gapPosition(200), 26);
    EXPECT_EQ(VisualsSettings::gapAt(2), 32);
}

TEST(DriverSectionModel, RowsAndButtonsFollowTheDriversState) {
    using Facts = DriverSectionModel::Facts;
    struct Case {
        const char* what;
        Facts facts;
        const char* installed;
        const char* embedded;
        const char* installLabel;
        bool installEnabled;
        bool removeEnabled;
    };
    // Installing depends on a shipped version and removing on an installed one, whether or not it
    // is loaded. The label speaks of an update just in the row whose fourth fact is true.
    const Case cases[] = {
        {"nothing installed", {std::nullopt, false, "1.0.0", false, {}}, "nicht installiert", "1.0.0",
         "Treiber neu installieren …", true, false},
        {"installed and loaded", {"1.0.0", true, "1.0.0", false, {}}, "1.0.0", "1.0.0", "Treiber neu installieren …",
         true, true},
        {"installed, not loaded", {"1.0.0", false, "1.0.0", false, {}}, "1.0.0 (nicht geladen)", "1.0.0",
         "Treiber neu installieren …", true, true},
        {"an update", {"1.9", true, "1.10", true, {}}, "1.9", "1.10", "Treiber aktualisieren …", true, true},
        {"no shipped copy", {"1.0.0", true, std::nullopt, false, {}}, "1.0.0", "—", "Treiber neu installieren …", false,
         true},
    };
    for (const Case& c : cases) {
        const DriverSectionModel model = DriverSectionModel::make(c.facts);
        EXPECT_EQ(model.installedText, c.installed) << c.what;
        EXPECT_EQ(model.embeddedText, c.embedded) << c.what;
        EXPECT_EQ(model.installLabel, c.installLabel) << c.what;
        EXPECT_EQ(model.installEnabled, c.installEnabled) << c.what;
        EXPECT_EQ(model.removeEnabled, c.removeEnabled) << c.what;
    }
}

TEST(StreamDeckPluginInstall, TheSectionsLookupsFollowTheDesktopAndTheFiles) {
    const auto home = test::testHome();
    // Two application folders are given and the desktop entry is later written to the second, so
    // the lookup must go on past an empty first folder.
    StreamDeckPluginInstall::Locations locations{{home / "a/applications", home / "b/applications"},
                                                 home / "data/com.elgato.StreamDeck/Plugins",
                                                 home / "Resources/Ferrowave.streamDeckPlugin"};
    EXPECT_FALSE(StreamDeckPluginInstall::streamDeckAppInstalled(locations));
    EXPECT_FALSE(StreamDeckPluginInstall::pluginInstalled(locations));
    EXPECT_EQ(StreamDeckPluginInstall::packageLocation(locations), std::nullopt);
    EXPECT_EQ(StreamDeckPluginInstall::installButtonLabel(false), "Stream-Deck-Plugin installieren …");

    FileIO::writeAtomically(home / "b/applications/com.elgato.StreamDeck.desktop", std::string_view("[Desktop Entry]\n"));
    std::filesystem::create_directories(locations.pluginsFolder / "design.kelvane.ferrowave.sdPlugin");
    // Three bytes of text are enough here, as the lookup asks whether the package exists and not
    // what it holds.
    FileIO::writeAtomically(locations.package, std::string_view("zip"));
    // The same locations are asked again, so an answer remembered from the first round would fail
    // here.
    EXPECT_TRUE(StreamDeckPluginInstall::streamDeckAppInstalled(locations));
    EXPECT_TRUE(StreamDeckPluginInstall::pluginInstalled(locations));
    EXPECT_EQ(StreamDeckPluginInstall::packageLocation(locations), locations.package);
    EXPECT_EQ(StreamDeckPluginInstall::installButtonLabel(true), "Stream-Deck-Plugin aktualisieren …");
}

}  // namespace
}  // namespace fw
