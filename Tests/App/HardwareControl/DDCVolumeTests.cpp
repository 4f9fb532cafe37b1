// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "App/HardwareControl/DDCVolume.hpp"
#include "App/Support/DisplayFixture.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/Logging/LogCapture.hpp"

namespace fw::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// Drives a DDCVolume against simulated monitors under virtual time and checks which values reach
// the monitor, when they do, and what is reported back. Tests set a volume or ask for a reading,
// advance the clock, then look at the writes the monitor recorded and at the measured and
// unreachable reports the fixture collected. Nothing happens between two advances, so a change to
// the monitor's state takes effect exactly at the chosen moment. The key used throughout is the
// display name, a # and the serial number from the EDID.
constexpr const char* kStudio = "LG HDR 4K#12345";

class DDCVolumeTest : public ::testing::Test {
protected:
    DDCVolumeTest() {
        reports_ = service.subscribe({
            .measured = [this](const std::string& key, float v) { measured.push_back({key, v, Clock::now()}); },
            .unreachable = [this](const std::string& key) { unreachable.push_back(key); },
        });
    }

    /// Lets a first write run to its end, so that the monitor's maximum is known.
    void settle(float volume = 0.3f) {
        // The write, its waiting time and the read-back all fit into the 2 s. The records are
        // emptied afterwards, so a test counts only its own traffic; the unreachable list is left
        // as it is.
        service.setVolume(kStudio, volume);
        VirtualTime::advance(2s);
        monitor->writes.clear();
        monitor->writeTimes.clear();
        monitor->requests = 0;
        measured.clear();
    }

    // Rounds to whole milliseconds, so that sums of floating-point seconds can be compared exactly
    // with literals such as 0.12.
    static std::vector<double> since(MonoTime start, const std::vector<MonoTime>& times) {
        std::vector<double> seconds;
        for (const auto at : times) seconds.push_back(std::round(toSeconds(at - start) * 1000) / 1000);
        return seconds;
    }

    struct Measured {
        std::string key;
        float volume;
        MonoTime at;
    };

    // The order of these members matters: monitor and service are both built from displays, so it
    // has to come first.
    DisplayFixture displays;
    std::shared_ptr<SimulatedMonitor> monitor = displays.connect("card0-HDMI-A-1", edid("LG HDR 4K", 12345), "i2c-5");
    DDCVolume service{displays.environment()};
    std::vector<Measured> measured;
    std::vector<std::string> unreachable;
    LogCapture log;

private:
    // Declared last and therefore destroyed first, before the vectors that its callbacks fill.
    Subscription reports_;
};

TEST_F(DDCVolumeTest, AFaderDragWritesTheFirstAndTheLastValueThenReadsBackOnce) {
    ASSERT_EQ(service.displayUUID("LG HDR 4K"), kStudio);
    settle();
    const MonoTime start = Clock::now();
    // Ten values arrive within 50 ms. The first, 0.1, goes out at once as 10; the following eight
    // are overtaken while the monitor is given its 0.12 s, and only 1.0 is written after that, as
    // 100.
    for (int i = 1; i <= 10; ++i) {
        service.setVolume(kStudio, i / 10.0f);
        VirtualTime::advance(5ms);
    }
    VirtualTime::advance(1s);
    EXPECT_THAT(monitor->writes, ElementsAre(10, 100));
    EXPECT_THAT(since(start, monitor->writeTimes), ElementsAre(0, 0.12));
    // 0.12 s later nothing is pending; 0.15 s after that one verification reads twice.
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0].volume, 1.0f);
    // Adds up to 0.49 s after the second write at 0.12 s: 0.12 s of spacing, 0.15 s of quiet, a
    // reading of 0.05 s, a pause of 0.12 s and a second reading of 0.05 s.
    EXPECT_NEAR(toSeconds(measured[0].at - start), 0.24 + 0.15 + 0.05 + 0.12 + 0.05, 1e-9);
    EXPECT_EQ(monitor->requests, 2);
}

TEST_F(DDCVolumeTest, VolumesBecomeTheMonitorsOwnScale) {
    // The volume is clamped to 0…1 before it is scaled: 1.7 on a maximum of 60 writes 60, and -0.3
    // writes 0. With a maximum of 100, 0.125 gives 12.5 and so 13.
    const struct {
        int maximum;
        bool answers;
        float volume;
        int written;
    } cases[] = {
        {100, true, 0.125f, 13},  // halves away from zero
        {100, true, 0.5f, 50},   {60, true, 0.5f, 30}, {60, true, 1.7f, 60},
        {60, true, -0.3f, 0},    {60, false, 0.5f, 50},  // a maximum that cannot be read counts as 100
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "Case " + std::to_string(++n);
        // The running number keeps connector, name and bus apart from those of the earlier cases.
        auto caseMonitor = displays.connect("card1-DP-" + std::to_string(n), edid(name, 0), "i2c-" + std::to_string(20 + n));
        caseMonitor->maximum = c.maximum;
        caseMonitor->answers = c.answers;
        // A new service for each case, so that no maximum learnt from an earlier monitor is used.
        DDCVolume fresh{displays.environment()};
        const auto key = fresh.displayUUID(name);
        ASSERT_EQ(key, name + "#0");
        fresh.setVolume(*key, c.volume);
        VirtualTime::advance(2s);
        ASSERT_FALSE(caseMonitor->writes.empty()) << name;
        // Only the first write is compared, because a monitor that does not answer is written to
        // again.
        EXPECT_EQ(caseMonitor->writes.front(), c.written) << name;
    }
}

TEST_F(DDCVolumeTest, AReadBackCountsOnlyWhenTwoReadingsAgree) {
    monitor->maximum = 60;
    ASSERT_TRUE(service.displayUUID("LG HDR 4K"));
    service.setVolume(kStudio, 0.5f);
    VirtualTime::advance(2s);
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0].volume, 0.5f);

    measured.clear();
    service.setVolume(kStudio, 0.5f);
    // At 100 ms the read-back has not begun yet, so both scripted readings are in place for it. 30
    // and 31 of 60 disagree, which yields no measured value but does not make the monitor
    // unreachable either.
    VirtualTime::advance(100ms);
    monitor->scriptedReadings = {{30, 60}, {31, 60}};  // still settling
    VirtualTime::advance(2s);
    EXPECT_TRUE(measured.empty());
    EXPECT_TRUE(unreachable.empty());
}

// A silent monitor gets one new search and one rewrite; silent still, it is reported unreachable, and
// a later volume starts the cycle again.
TEST_F(DDCVolumeTest, ASilentMonitorIsSearchedForAndRewrittenOnceThenReportedUnreachable) {
    ASSERT_TRUE(service.displayUUID("LG HDR 4K"));
    settle();
    log.clear();
    // Taken after the first lookup and settle(), so that the difference shows only what the new
    // search opens.
    const int opened = displays.opened;
    monitor->gone = true;
    service.setVolume(kStudio, 0.8f);
    VirtualTime::advance(5s);
    EXPECT_THAT(unreachable, ElementsAre(kStudio));
    EXPECT_EQ(displays.opened, opened + 1);  // the new search
    EXPECT_THAT(log.lines(FWLog::Category::hw),
                ElementsAre(std::string("info DDC: ") + kStudio + " antwortet nicht — suche neu und schreibe erneut",
                            std::string("info DDC: ") + kStudio + " antwortet auch nach Neusuche nicht"));

    // A monitor that takes writes but does not answer: written, searched for and written again, then
    // read back once it answers.
    log.clear();
    monitor->gone = false;
    monitor->answers = false;
    service.setVolume(kStudio, 0.6f);
    VirtualTime::advance(1500ms);
    EXPECT_THAT(monitor->writes, ElementsAre(60, 60));
    monitor->answers = true;
    VirtualTime::advance(5s);
    EXPECT_THAT(unreachable, ElementsAre(kStudio));
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0].volume, 0.6f);
    // The single line is the notice of the new search; the second one is missing because the
    // monitor answered in time.
    EXPECT_EQ(log.lines(FWLog::Category::hw).size(), 1u);

    // Unplugged: not found by the new search either.
    monitor->gone = true;
    displays.disconnect("card0-HDMI-A-1");
    service.setVolume(kStudio, 0.2f);
    VirtualTime::advance(5s);
    EXPECT_THAT(unreachable, ElementsAre(kStudio, kStudio));
}

TEST_F(DDCVolumeTest, LookupsPreferEqualNamesAndSearchAtMostEveryFiveSeconds) {
    displays.disconnect("card0-HDMI-A-1");
    EXPECT_EQ(service.displayUUID("Dell U2720Q"), std::nullopt);  // nothing attached: searched once
    displays.connect("card0-DP-1", edid("DELL U2720Q W", 7), "i2c-7");
    displays.connect("card0-HDMI-A-2", edid("Dell U2720Q", 9), "i2c-9");
    VirtualTime::advance(4s);
    // Both monitors are attached by now, but the fruitless search was only 4 s ago, so the lookup
    // opens nothing. One second later the next search is allowed.
    EXPECT_EQ(service.displayUUID("Dell U2720Q"), std::nullopt);
    EXPECT_EQ(displays.opened, 0);
    VirtualTime::advance(1s);
    EXPECT_EQ(service.displayUUID("dell u2720q"), "Dell U2720Q#9");  // equal beats an earlier holder
    // Names match in both directions, ignoring case: here the monitor's name is part of the name
    // asked for, in the next line the name asked for is part of the monitor's.
    EXPECT_EQ(service.displayUUID("Dell U2720Q Lautsprecher"), "Dell U2720Q#9");
    EXPECT_EQ(service.displayUUID("U2720Q W"), "DELL U2720Q W#7");
    EXPECT_EQ(service.displayUUID("Beamer"), std::nullopt);
    EXPECT_EQ(service.displayUUID(""), std::nullopt);
    EXPECT_EQ(displays.opened, 2);  // once found, the monitors are kept
    EXPECT_THAT(log.lines(FWLog::Category::hw),
                ElementsAre("info DDC: 2 Monitor(e) erkannt — DELL U2720Q W, Dell U2720Q"));

    service.forgetMonitors();
    // Forgetting also lifts the waiting time: no clock advance is needed before both monitors are
    // opened again, 2 + 2 = 4.
    EXPECT_TRUE(service.displayUUID("Dell U2720Q"));
    EXPECT_EQ(displays.opened, 4);
}

TEST_F(DDCVolumeTest, ReadingTheVolume) {
    ASSERT_TRUE(service.displayUUID("LG HDR 4K"));
    std::vector<std::optional<float>> answers;
    const auto record = [&](std::optional<float> v) { answers.push_back(v); };
    service.readVolume(kStudio, record);
    // A key that belongs to no monitor is answered with nullopt and costs no request, which is why
    // the count below comes to 1 + 3.
    service.readVolume("Other#1", record);
    VirtualTime::advance(1s);
    monitor->answers = false;
    service.readVolume(kStudio, record);
    VirtualTime::advance(1s);
    EXPECT_THAT(answers, ElementsAre(0.3f, std::nullopt, std::nullopt));
    EXPECT_EQ(monitor->requests, 4);  // one, then three attempts
}

}  // namespace
}  // namespace fw::test
