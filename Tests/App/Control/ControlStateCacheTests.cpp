// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/Control/ControlStateCache.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Optional;

std::shared_ptr<const ControlStateCache::Entry> entry(std::uint64_t revision, MonoTime takenAt, std::string bytes) {
    return std::make_shared<const ControlStateCache::Entry>(
        ControlStateCache::Entry{revision, takenAt, bytes, bytes + " (close)"});
}

class ControlStateCacheTest : public ::testing::Test {
protected:
    ControlStateCache::Waiter waiter(std::string who) {
        return [this, who](const ControlStateCache::Entry& e) { served.push_back(who + ":" + e.keepAlive); };
    }
    std::string inHand(const ControlStateCache::Read& read) { return read.entry ? read.entry->keepAlive : "none"; }

    ControlStateCache cache{50ms, 1s};
    const MonoTime t0 = MonoTime{} + 1h;
    std::vector<std::string> served;
};

TEST_F(ControlStateCacheTest, WhileClientsReadTheyAreServedTheAnswerInHandAndNeverWait) {
    cache.setRevision(1);
    const auto first = cache.read(t0, waiter("first"));
    EXPECT_FALSE(first.entry);
    EXPECT_TRUE(first.make) << "the first read has the answer made";
    const auto second = cache.read(t0, waiter("second"));
    EXPECT_FALSE(second.entry);
    EXPECT_FALSE(second.make) << "a read while it is made joins it";
    cache.store(entry(1, t0, "r1"));
    EXPECT_THAT(served, ElementsAre("first:r1", "second:r1"));

    // The next answer is due after half the age; reads meanwhile get the one in hand, also once an
    // edit raised the revision: that one is then made at once.
    EXPECT_THAT(cache.next(t0 + 1ms), Optional(Duration(25ms)));
    cache.setRevision(2);
    const auto later = cache.read(t0 + 30ms, waiter("later"));
    EXPECT_EQ(inHand(later), "r1");
    EXPECT_FALSE(later.make);
    EXPECT_THAT(cache.next(t0 + 30ms), Optional(Duration::zero()));
    cache.store(entry(2, t0 + 31ms, "r2"));
    // An answer taken before the one in hand never replaces it.
    cache.store(entry(1, t0 + 40ms, "late r1"));
    cache.store(entry(2, t0 + 20ms, "early r2"));
    EXPECT_EQ(inHand(cache.read(t0 + 45ms, waiter("newest"))), "r2");
    EXPECT_EQ(served.size(), 2u);
}

TEST_F(ControlStateCacheTest, AfterAPauseInReadingTheFirstReadWaitsUnlessTheAnswerIsStillFresh) {
    cache.setRevision(1);
    cache.read(t0, waiter("first"));
    cache.store(entry(1, t0, "r1"));
    EXPECT_TRUE(cache.next(t0 + 999ms)) << "readers are there for a second after their last read";
    EXPECT_FALSE(cache.next(t0 + 1s)) << "then no answers are made";
    EXPECT_FALSE(cache.refreshing());

    // A young answer of the current revision still serves, and the answers start again.
    ControlStateCache fresh{50ms, 1s};
    fresh.setRevision(1);
    fresh.read(t0, waiter("first"));
    fresh.store(entry(1, t0, "young"));
    EXPECT_FALSE(fresh.next(t0 + 2s));
    const auto young = fresh.read(t0 + 49ms, waiter("young"));
    EXPECT_EQ(inHand(young), "young");
    EXPECT_TRUE(young.make);

    // An old one, or one of an older revision, makes the read wait for a new one.
    const auto old = cache.read(t0 + 2s, waiter("after a pause"));
    EXPECT_FALSE(old.entry);
    EXPECT_TRUE(old.make);
    cache.store(entry(1, t0 + 2s, "fresh"));
    EXPECT_EQ(served.back(), "after a pause:fresh");
    EXPECT_FALSE(cache.next(t0 + 4s));
    cache.setRevision(2);
    EXPECT_FALSE(cache.read(t0 + 4s, waiter("after an edit")).entry);
    cache.store(entry(1, t0 + 4s, "taken before the edit"));
    EXPECT_EQ(served.back(), "after a pause:fresh") << "an older revision serves no read that came after the edit";
    EXPECT_THAT(cache.next(t0 + 4s), Optional(Duration::zero()));
    cache.store(entry(2, t0 + 4s, "r2"));
    EXPECT_EQ(served.back(), "after an edit:r2");
}

TEST_F(ControlStateCacheTest, AnAgeOfZeroMakesAnAnswerForEveryRead) {
    ControlStateCache always{Duration::zero(), 1s};
    for (int i = 0; i < 2; ++i) {
        const auto read = always.read(t0, waiter("read"));
        EXPECT_FALSE(read.entry);
        EXPECT_TRUE(read.make);
        always.store(entry(0, t0, "answer"));
        EXPECT_FALSE(always.next(t0));
    }
    EXPECT_EQ(served.size(), 2u);
}

}  // namespace
}  // namespace fw
