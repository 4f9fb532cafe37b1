// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/RepeatingTimer.hpp"
#include "Foundation/SaveQueue.hpp"
#include "Foundation/VirtualTime.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

TEST(VirtualTimeTest, RunsWorkOfAllQueuesInOrderOfDueTimeAndSubmission) {
    DispatchQueue worker("design.kelvane.ferrowave.test");
    std::vector<std::string> order;
    auto record = [&](std::string name) { return [&order, name] { order.push_back(name); }; };

    DispatchQueue::main().asyncAfter(30ms, record("main@30"));
    worker.asyncAfter(10ms, record("worker@10"));
    DispatchQueue::main().async(record("main@0"));
    worker.asyncAfter(30ms, record("worker@30"));
    DispatchQueue::main().asyncAfter(20ms, [&] {
        order.push_back("main@20");
        // Work scheduled by running work within the span runs in the same advance.
        worker.asyncAfter(5ms, record("worker@25"));
    });

    VirtualTime::advance(29ms);
    EXPECT_THAT(order, ElementsAre("main@0", "worker@10", "main@20", "worker@25"));
    VirtualTime::advance(1ms);
    EXPECT_THAT(order, ElementsAre("main@0", "worker@10", "main@20", "worker@25", "main@30", "worker@30"));
}

TEST(VirtualTimeTest, ClockStandsAtEachTaskDueTimeAndAtTheEndOfTheSpan) {
    const MonoTime start = Clock::now();
    const WallTime wallStart = Clock::wallNow();
    std::vector<Duration> seen;
    DispatchQueue::main().asyncAfter(250ms, [&] { seen.push_back(Clock::now() - start); });

    VirtualTime::advance(1s);

    EXPECT_THAT(seen, ElementsAre(Duration(250ms)));
    EXPECT_EQ(Clock::now() - start, Duration(1s));
    EXPECT_EQ(Clock::wallNow() - wallStart, Duration(1s));
}

TEST(VirtualTimeTest, CancelledWorkNeverRuns) {
    DispatchQueue worker("cancel-test");
    int runs = 0;
    TaskHandle onMain = DispatchQueue::main().asyncAfter(10ms, [&] { ++runs; });
    TaskHandle onWorker = worker.async([&] { ++runs; });
    DispatchQueue::main().asyncAfter(5ms, [&] { onMain.cancel(); });
    onWorker.cancel();

    VirtualTime::advance(1s);

    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(onMain.isCancelled());
    EXPECT_EQ(VirtualTime::pendingCount(), 0u);
}

TEST(VirtualTimeTest, WorkOfADestroyedQueueIsDropped) {
    int runs = 0;
    {
        DispatchQueue worker("short-lived");
        worker.asyncAfter(10ms, [&] { ++runs; });
    }
    VirtualTime::advance(1s);
    EXPECT_EQ(runs, 0);
}

TEST(VirtualTimeTest, IsCurrentOnlyInsideTheQueuesOwnWork) {
    DispatchQueue worker("current-test");
    bool mainSeesMain = false, mainSeesWorker = true, workerSeesWorker = false;
    DispatchQueue::main().async([&] {
        mainSeesMain = DispatchQueue::main().isCurrent();
        mainSeesWorker = worker.isCurrent();
    });
    worker.async([&] { workerSeesWorker = worker.isCurrent(); });
    VirtualTime::runPending();
    EXPECT_TRUE(mainSeesMain);
    EXPECT_FALSE(mainSeesWorker);
    EXPECT_TRUE(workerSeesWorker);
    EXPECT_FALSE(DispatchQueue::main().isCurrent());
}

// Where the stores may notify their views (debug builds check it at every signal).
TEST(VirtualTimeTest, TheMainThreadIsTheTestsOwnAndTheMainQueuesWork) {
    DispatchQueue worker("design.kelvane.ferrowave.main-thread");
    bool inMainTask = false, inWorkerTask = true, onOtherThread = true;
    DispatchQueue::main().async([&] { inMainTask = DispatchQueue::isMainThread(); });
    worker.async([&] { inWorkerTask = DispatchQueue::isMainThread(); });
    VirtualTime::runPending();
    std::thread([&] { onOtherThread = DispatchQueue::isMainThread(); }).join();
    EXPECT_TRUE(DispatchQueue::isMainThread());
    EXPECT_TRUE(inMainTask);
    EXPECT_FALSE(inWorkerTask);
    EXPECT_FALSE(onOtherThread);
}

TEST(RepeatingTimerTest, FiresOncePerIntervalOverASpan) {
    int ticks = 0;
    RepeatingTimer timer(DispatchQueue::main(), 50ms, [&] { ++ticks; });

    VirtualTime::advance(49ms);
    EXPECT_EQ(ticks, 0);
    VirtualTime::advance(951ms);
    EXPECT_EQ(ticks, 20);

    timer.cancel();
    VirtualTime::advance(1s);
    EXPECT_EQ(ticks, 20);
}

TEST(RepeatingTimerTest, StopsWhenDestroyedAndMayCancelItselfFromItsTick) {
    int ticks = 0;
    {
        RepeatingTimer timer(DispatchQueue::main(), 100ms, [&] { ++ticks; });
        VirtualTime::advance(250ms);
    }
    VirtualTime::advance(1s);
    EXPECT_EQ(ticks, 2);

    int selfCancelling = 0;
    RepeatingTimer* self = nullptr;
    RepeatingTimer timer(DispatchQueue::main(), 10ms, [&] {
        if (++selfCancelling == 3) self->cancel();
    });
    self = &timer;
    VirtualTime::advance(1s);
    EXPECT_EQ(selfCancelling, 3);
}

// The machine-time face: a serial queue's worker thread and the main queue's own loop.
TEST(DispatchQueueMachineTimeTest, SerialQueueRunsInOrderOnItsWorkerAndMainLoopQuits) {
    VirtualTime::deactivate();
    DispatchQueue worker("design.kelvane.ferrowave.machine");
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        worker.async([&order, i] { order.push_back(i); });
    worker.async([&] {
        EXPECT_FALSE(DispatchQueue::isMainThread());
        DispatchQueue::main().async([&] {
            EXPECT_TRUE(DispatchQueue::main().isCurrent());
            EXPECT_TRUE(DispatchQueue::isMainThread());
            DispatchQueue::main().quit();
        });
    });
    DispatchQueue::main().run();  // returns once the worker's last task has reached the main queue
    EXPECT_THAT(order, ElementsAre(0, 1, 2, 3, 4));
}

// The worker waits for a task due much later while new work grows the queue under it; an
// address-sanitizer build reports a wait that still reads the moved task's time.
TEST(DispatchQueueMachineTimeTest, WorkArrivingWhileTheWorkerWaitsForALaterTaskRuns) {
    VirtualTime::deactivate();
    for (int round = 0; round < 200; ++round) {
        DispatchQueue worker("design.kelvane.ferrowave.machine");
        worker.asyncAfter(1h, [] {});
        std::atomic<int> ran = 0;
        worker.async([&ran] { ++ran; });
        while (ran < 1) std::this_thread::yield();
        // The worker is going back to wait for the later task; two more outgrow the queue's storage.
        worker.async([&ran] { ++ran; });
        worker.async([&ran] { ++ran; });
        while (ran < 3) std::this_thread::yield();
    }
}

// At quit the saves already asked for reach the disk before the program goes.
TEST(DispatchQueueMachineTimeTest, FinishingTheSaveQueueWaitsForEverySaveAskedBefore) {
    VirtualTime::deactivate();
    std::vector<int> saved;
    for (int i = 0; i < 5; ++i) SaveQueue::shared().async([&saved, i] { saved.push_back(i); });
    SaveQueue::finishPending();
    EXPECT_THAT(saved, ElementsAre(0, 1, 2, 3, 4));
    // Asked from the queue's own task, the work runs at once rather than waiting for itself.
    SaveQueue::shared().asyncAndWait([&saved] { SaveQueue::shared().asyncAndWait([&saved] { saved.push_back(5); }); });
    EXPECT_THAT(saved, ElementsAre(0, 1, 2, 3, 4, 5));
}

}  // namespace
}  // namespace fw
