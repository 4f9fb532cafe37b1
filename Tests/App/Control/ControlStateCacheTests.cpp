// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/Control/ControlStateCache.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

std::shared_ptr<const ControlStateCache::Entry> entry(std::uint64_t revision, MonoTime takenAt, std::string bytes) {
    return std::make_shared<const ControlStateCache::Entry>(
        ControlStateCache::Entry{revision, takenAt, bytes, bytes + " (close)"});
}

TEST(ControlStateCache, AnAnswerServesItsRevisionWhileYoungAndNoWaiterGetsAnOlderOne) {
    ControlStateCache cache(50ms);
    const MonoTime t0 = MonoTime{} + 1h;
    cache.setRevision(1);
    EXPECT_FALSE(cache.current(t0));

    std::vector<std::string> served;
    const auto waiter = [&](std::string who) {
        return [&served, who](const ControlStateCache::Entry& e) { served.push_back(who + ":" + e.keepAlive); };
    };
    EXPECT_TRUE(cache.wait(waiter("first"))) << "the first to wait has the answer made";
    EXPECT_FALSE(cache.wait(waiter("second"))) << "later ones join it";
    cache.setRevision(2);
    EXPECT_FALSE(cache.wait(waiter("after an edit")));

    // The answer of revision 1 serves those who came before the edit; the one after it needs another.
    EXPECT_TRUE(cache.store(entry(1, t0, "r1")));
    EXPECT_THAT(served, ElementsAre("first:r1", "second:r1"));
    EXPECT_FALSE(cache.current(t0)) << "an older revision than the store's is never served";
    EXPECT_FALSE(cache.store(entry(2, t0, "r2")));
    EXPECT_EQ(served.back(), "after an edit:r2");

    ASSERT_TRUE(cache.current(t0 + 49ms));
    EXPECT_EQ(cache.current(t0 + 49ms)->keepAlive, "r2");
    EXPECT_FALSE(cache.current(t0 + 50ms)) << "an answer as old as its age is made anew, for the meters";
}

}  // namespace
}  // namespace fw
