// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/Signal.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;

TEST(SignalTest, HandlersRunInOrderWhileTheirSubscriptionLives) {
    Signal<const std::string&, int> changed;
    std::vector<std::string> calls;
    // The return value must be kept: the handler stays connected only as long as this subscription
    // exists.
    auto first = changed.connect([&](const std::string& uid, int n) { calls.push_back("a:" + uid + std::to_string(n)); });
    {
        // Leaves scope after "x" is emitted, which disconnects it, so "y" reaches only the first
        // handler.
        auto second = changed.connect([&](const std::string& uid, int) { calls.push_back("b:" + uid); });
        changed("x", 1);
    }
    changed("y", 2);
    EXPECT_THAT(calls, ElementsAre("a:x1", "b:x", "a:y2"));
}

TEST(SignalTest, HandlersMayDisconnectAndConnectDuringAnEmission) {
    Signal<> fired;
    std::vector<std::string> calls;
    Subscription late, second;
    // Connected first and so run first, which lets it drop the second handler before its turn.
    auto first = fired.connect([&] {
        calls.push_back("first");
        second.reset();  // not called in this emission any more
        // Connected in the first emission, this handler first runs in the second, giving first,
        // then first and late. The check stops the second emission from connecting it anew.
        if (!late.isActive()) late = fired.connect([&] { calls.push_back("late"); });
    });
    second = fired.connect([&] { calls.push_back("second"); });
    fired();
    fired();
    EXPECT_THAT(calls, ElementsAre("first", "first", "late"));
}

TEST(SignalTest, ASubscriptionMayOutliveItsSignal) {
    // Declared outside the block so that it is still held when the signal is destroyed.
    Subscription sub;
    {
        Signal<int> gone;
        sub = gone.connect([](int) {});
        EXPECT_EQ(gone.connectionCount(), 1u);
    }
    sub.reset();  // must not touch the destroyed signal
    EXPECT_FALSE(sub.isActive());
}

}  // namespace
}  // namespace fw
