// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QTest>
#include <QVariantAnimation>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <iterator>
#include <thread>

#include "Foundation/DispatchQueue.hpp"
#include "Foundation/VirtualTime.hpp"
#include "UI/Support/UITest.hpp"
#include "Foundation/DescriptorLimit.hpp"
#include "UI/Foundation/DetachedProgram.hpp"
#include "UI/Foundation/MainQueuePump.hpp"
#include "UI/Foundation/MainQueueStallProbe.hpp"
#include "Foundation/FileIO.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

// The running program's main queue on Qt's event loop, on the machine's clock.
class MainQueuePumpTest : public test::UITest {
protected:
    MainQueuePumpTest() { VirtualTime::deactivate(); }
    ~MainQueuePumpTest() override { VirtualTime::activate(); }
};

TEST_F(MainQueuePumpTest, WorkFromAnyThreadRunsOnTheEventLoopInDueOrder) {
    MainQueuePump pump(DispatchQueue::main());
    std::vector<std::string> order;
    std::atomic<bool> fromWorker{false};
    const auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration delayedAfter{};

    DispatchQueue::main().asyncAfter(std::chrono::milliseconds(30), [&] {
        order.push_back("after 30 ms");
        delayedAfter = std::chrono::steady_clock::now() - started;
    });
    DispatchQueue::main().async([&] { order.push_back("now"); });
    std::thread worker([&] {
        DispatchQueue::main().async([&] {
            EXPECT_TRUE(DispatchQueue::main().isCurrent());
            fromWorker = true;
            order.push_back("from a worker");
        });
    });
    worker.join();

    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 2000));
    EXPECT_TRUE(fromWorker);
    EXPECT_EQ(order.front(), "now");
    EXPECT_EQ(order.back(), "after 30 ms");
    EXPECT_GE(delayedAfter, std::chrono::milliseconds(30)) << "a delayed task never runs early";
}

TEST_F(MainQueuePumpTest, ACancelledTaskNeverRuns) {
    MainQueuePump pump(DispatchQueue::main());
    bool ran = false, later = false;
    DispatchQueue::main().asyncAfter(std::chrono::milliseconds(5), [&] { ran = true; }).cancel();
    DispatchQueue::main().asyncAfter(std::chrono::milliseconds(20), [&] { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 2000));
    EXPECT_FALSE(ran);
}

TEST_F(MainQueuePumpTest, WorkThatKeepsComingLetsTheEventLoopHandleItsOwnEventsBetween) {
    MainQueuePump pump(DispatchQueue::main());
    // Each task adds the next, as a client's stream of commands does; an event posted meanwhile
    // waits for a turn of the loop.
    constexpr int cap = 200000;
    // Shared with the tasks: the last one may still be queued when the test ends, and run in the next.
    struct Counts {
        int ran = 0;
        int ranWhenTheEventCame = -1;
    };
    const auto counts = std::make_shared<Counts>();
    const auto next = std::make_shared<std::function<void()>>();
    *next = [counts, again = std::weak_ptr(next)] {
        if (++counts->ran < cap && counts->ranWhenTheEventCame < 0)
            if (const auto task = again.lock()) DispatchQueue::main().async(*task);
    };
    DispatchQueue::main().async(*next);
    QObject receiver;
    QMetaObject::invokeMethod(&receiver, [counts] { counts->ranWhenTheEventCame = counts->ran; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counts->ranWhenTheEventCame >= 0; }, 5000));
    EXPECT_LT(counts->ranWhenTheEventCame, cap) << "the event waited for all the queued work";
}

using ClockAnimationTest = test::UITest;

TEST_F(ClockAnimationTest, AnimationsFollowTheProgramsClock) {
    QVariantAnimation animation;
    animation.setStartValue(0.0);
    animation.setEndValue(100.0);
    animation.setDuration(200);
    animation.start();
    test::settle();  // Qt starts its animation timers on the next turn of the event loop
    test::advanceUI(std::chrono::milliseconds(100));
    EXPECT_NEAR(animation.currentValue().toDouble(), 50.0, 1.0);
    test::advanceUI(std::chrono::milliseconds(150));
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(animation.currentValue().toDouble(), 100.0);

    // Once nothing animates, Qt stops the driver; an animation started a while later, with the clock
    // moved on in several steps meanwhile, eases from its start as the first did rather than jumping
    // to its end.
    test::settle();
    for (int step = 0; step < 3; ++step) test::advanceUI(std::chrono::seconds(1));
    QVariantAnimation later;
    later.setStartValue(0.0);
    later.setEndValue(100.0);
    later.setDuration(200);
    later.start();
    test::settle();
    test::advanceUI(std::chrono::milliseconds(100));
    EXPECT_NEAR(later.currentValue().toDouble(), 50.0, 1.0);
}

TEST(StallHistogramTest, TurnsFallIntoPowerOfTwoBandsAndTheReportSaysSo) {
    using std::chrono::microseconds;
    StallHistogram histogram;
    for (const auto turn : {microseconds(100), microseconds(499), microseconds(500), microseconds(3999),
                            microseconds(4000), microseconds(130'000)})
        histogram.add(turn);
    EXPECT_EQ(histogram.count(), 6u);
    EXPECT_EQ(histogram.longest(), microseconds(130'000));
    EXPECT_EQ(histogram.bands(), (std::array<std::uint64_t, 10>{2, 1, 0, 1, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(histogram.countAtLeast(4.0), 2u);
    EXPECT_EQ(histogram.json(), "{\"turns\": 6, \"longestMs\": 130.000, \"atLeast4Ms\": 2, "
                                "\"longestOffProcessorMs\": 0.000, \"bandsMs\": {\"<0.5\": 2, \"0.5\": 1, "
                                "\"1\": 0, \"2\": 1, \"4\": 1, \"8\": 0, \"16\": 0, \"32\": 0, \"64\": 0, "
                                "\"128\": 1}}");
    histogram.reset();
    EXPECT_EQ(histogram.count(), 0u);
}

TEST(StallHistogramTest, TheTimeOffTheProcessorIsNeverMoreThanTheTurnNorBelowNothing) {
    using std::chrono::milliseconds;
    StallHistogram histogram;
    // The two clocks are read apart, so their difference can stray either way.
    histogram.add(milliseconds(1), milliseconds(-1));
    EXPECT_EQ(histogram.longestOffProcessor(), milliseconds(0));
    histogram.add(milliseconds(2), milliseconds(7));
    histogram.add(milliseconds(6), milliseconds(1));
    EXPECT_EQ(histogram.longestOffProcessor(), milliseconds(2));
    EXPECT_NE(histogram.json().find("\"longestOffProcessorMs\": 2.000"), std::string::npos) << histogram.json();
}

TEST(MainQueueStallProbeTest, CountsEveryPieceOfWorkAndWritesItsReportWhenItGoes) {
    const auto report = test::testHome() / "stall.json";
    {
        MainQueueStallProbe probe(report);
        probe.record(std::chrono::milliseconds(6));
        probe.record(std::chrono::microseconds(200));
        EXPECT_EQ(probe.histogram().count(), 2u);
        EXPECT_EQ(probe.histogram().longest(), std::chrono::milliseconds(6));
    }
    const auto text = FileIO::readText(report);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"turns\": 2, \"longestMs\": 6.000, \"atLeast4Ms\": 1"), std::string::npos) << *text;
}

// What the program opens (a page, a folder) reaches the desktop's opener as written, with the descriptor
// limit the program found rather than the one it raised for its servers' clients.
TEST(OpenInDesktopTest, TheOpenerGetsTheAddressAndTheLimitTheProgramFound) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max < 512) GTEST_SKIP() << "a hard limit of " << original.rlim_max << " leaves nothing to raise";
    rlimit lowered = original;
    lowered.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    DescriptorLimit::raise();

    std::string scratch = (std::filesystem::temp_directory_path() / "fw-opener-XXXXXX").string();
    ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
    const std::filesystem::path folder = scratch;
    const std::filesystem::path opened = folder / "opened";
    FileIO::writeAtomically(folder / "xdg-open",
                            "#!/bin/sh\n{ ulimit -S -n; printf '%s\\n' \"$@\"; } > \"$0.part\" && mv \"$0.part\" " +
                                opened.string() + "\n",
                            0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder.string() + ":" + path).c_str(), 1);

    EXPECT_TRUE(openInDesktop(QUrl(QStringLiteral("https://example.invalid/alle versionen?seite=2"))));
    // The opener runs on its own; wait for what it wrote, however busy the machine.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(opened) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream written(opened);
    const std::string text{std::istreambuf_iterator<char>(written), {}};
    EXPECT_EQ(text, "256\nhttps://example.invalid/alle%20versionen?seite=2\n");

    ::setenv("PATH", path.c_str(), 1);
    ::unsetenv(DescriptorLimit::environmentName);
    ::setrlimit(RLIMIT_NOFILE, &original);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace fw
