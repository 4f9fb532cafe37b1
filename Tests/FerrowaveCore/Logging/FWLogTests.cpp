// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <string>
#include <thread>
#include <vector>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/LogBackend.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;

// Checks that a log call reaches two places: the backend, which gets a type and a prefixed
// message, and a ring of the newest 500 entries, which keeps the plain message with its level,
// category and sequence number. The fixture replaces the backend's sink with one that records, and
// the tests read the ring through FWLog::recent, oldest entry first. Ring, sink and debug switch
// belong to the whole process, so tests fill the ring with filler where older entries would
// disturb them, and the fixture puts the other two back.
std::vector<std::string> messagesOf(const std::vector<FWLog::Entry>& entries) {
    std::vector<std::string> messages;
    for (const auto& e : entries) messages.push_back(e.message);
    return messages;
}

// Records what reaches the backend. The sink holds a pointer to this fixture, so it has to be
// removed before the fixture is destroyed.
class FWLogTest : public ::testing::Test {
protected:
    struct Written {
        std::string subsystem, category;
        LogBackend::Type type;
        std::string message;
    };

    void SetUp() override {
        LogBackend::setSink([this](std::string_view subsystem, std::string_view category, LogBackend::Type type,
                                   std::string_view message) {
            // The arguments are views, so their text is copied to outlive the call.
            written.push_back({std::string(subsystem), std::string(category), type, std::string(message)});
        });
    }
    void TearDown() override {
        LogBackend::setSink({});
        // Back to off, which the test of discarded debug lines relies on.
        LogBackend::setDebugEnabled(false);
    }

    // The ring is process-wide; fill it so every test sees only its own entries.
    static void fillRing() {
        for (std::size_t i = 0; i < FWLog::ringCapacity; ++i) FWLog::info(FWLog::Category::app, "filler");
    }

    std::vector<Written> written;
};

TEST_F(FWLogTest, EachLevelWritesItsTypeAndPrefixToTheBackendAndThePlainMessageToTheRing) {
    // Without this the debug line would stop short of the backend and only three records would
    // arrive.
    LogBackend::setDebugEnabled(true);
    FWLog::debug(FWLog::Category::engine, "d");
    FWLog::info(FWLog::Category::bridge, "i");
    FWLog::warn(FWLog::Category::taps, "w");
    FWLog::error(FWLog::Category::airplay, "e");

    ASSERT_EQ(written.size(), 4u);
    // Warnings and errors share one backend type and differ there only by the sign in front of the
    // message. The ring needs no sign because it stores the level by name.
    const struct {
        const char* category;
        LogBackend::Type type;
        const char* message;
    } expected[] = {{"engine", LogBackend::Type::debug, "d"},
                    {"bridge", LogBackend::Type::defaultType, "i"},
                    {"taps", LogBackend::Type::error, "\u26A0\uFE0F w"},
                    {"airplay", LogBackend::Type::error, "\u274C e"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(written[i].subsystem, "design.kelvane.Ferrowave");
        EXPECT_EQ(written[i].category, expected[i].category);
        EXPECT_EQ(written[i].type, expected[i].type);
        EXPECT_EQ(written[i].message, expected[i].message);
    }

    const auto entries = FWLog::recent(4);
    ASSERT_EQ(entries.size(), 4u);
    const char* levels[] = {"debug", "info", "warn", "error"};
    const char* messages[] = {"d", "i", "w", "e"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].level, levels[i]);
        EXPECT_EQ(entries[i].message, messages[i]);
        EXPECT_EQ(entries[i].category, expected[i].category);
    }
}

TEST_F(FWLogTest, DebugIsKeptInTheRingWhenTheBackendDiscardsIt) {
    FWLog::debug(FWLog::Category::hw, "quiet");
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(FWLog::recent(1).at(0).message, "quiet");
}

TEST_F(FWLogTest, RingKeepsTheNewest500WithConsecutiveSequenceNumbers) {
    fillRing();
    // The last filler's number is the base: the messages "1" to "501" get before + 1 to before +
    // 501. That is one more than the ring holds, so "1" drops out and "2" is the oldest left.
    const std::uint64_t before = FWLog::recent(1).at(0).seq;
    for (int i = 1; i <= 501; ++i) FWLog::info(FWLog::Category::engine, std::to_string(i));

    const auto all = FWLog::recent(1000);
    ASSERT_EQ(all.size(), 500u);
    EXPECT_EQ(all.front().message, "2");
    EXPECT_EQ(all.front().seq, before + 2);
    EXPECT_EQ(all.back().seq, before + 501);
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].seq, all[i - 1].seq + 1);

    FWLog::info(FWLog::Category::engine, "next");
    EXPECT_EQ(FWLog::recent(1).at(0).seq, before + 502);
}

TEST_F(FWLogTest, RecentFiltersByCategoryAndLimit) {
    fillRing();
    FWLog::info(FWLog::Category::taps, "t1");
    FWLog::warn(FWLog::Category::engine, "e1");
    FWLog::info(FWLog::Category::taps, "t2");
    FWLog::error(FWLog::Category::taps, "t3");

    // A limit of zero or less still yields the newest entry. Category names must match exactly,
    // and an unknown one gives an empty result instead of all entries.
    const struct {
        int limit;
        std::optional<std::string> category;
        std::vector<std::string> messages;
    } cases[] = {
        {200, "taps", {"t1", "t2", "t3"}},
        {2, "taps", {"t2", "t3"}},
        {0, "taps", {"t3"}},
        {-5, std::nullopt, {"t3"}},
        {2, std::nullopt, {"t2", "t3"}},
        {10, "engine", {"e1"}},
        {10, "server", {}},
        {10, "Taps", {}},
        {10, "no such category", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messagesOf(FWLog::recent(c.limit, c.category)), c.messages)
            << "limit " << c.limit << " category " << c.category.value_or("(all)");
}

TEST_F(FWLogTest, ConcurrentWritersNeverShareASequenceNumberAndRingOrderIsSequenceOrder) {
    fillRing();
    // The fixture's sink appends to a vector without a lock, which two threads must not do at
    // once, so this test discards the backend's output.
    LogBackend::setSink([](auto, auto, auto, auto) {});
    // Two writers with 200 entries each stay below the ring's 500, so all 400 can be checked.
    auto writer = [](FWLog::Category category) {
        for (int i = 0; i < 200; ++i) FWLog::info(category, "x");
    };
    std::thread a(writer, FWLog::Category::server), b(writer, FWLog::Category::watchdog);
    a.join();
    b.join();

    const auto entries = FWLog::recent(400);
    ASSERT_EQ(entries.size(), 400u);
    // Steps of exactly one rule out shared numbers, gaps and entries stored out of order. The
    // assertion ends the test at the first break instead of reporting each one after it.
    for (std::size_t i = 1; i < entries.size(); ++i) ASSERT_EQ(entries[i].seq, entries[i - 1].seq + 1);
    EXPECT_EQ(FWLog::recent(500, "server").size(), 200u);
    EXPECT_EQ(FWLog::recent(500, "watchdog").size(), 200u);
}

TEST(FWLogCategoryTest, RawValuesAreTheCaseNamesAndMatchExactly) {
    std::vector<std::string> raws;
    // Each name must lead back to its category, and the list below fixes both the spelling and the
    // order of the categories.
    for (auto category : FWLog::allCategories) {
        raws.emplace_back(FWLog::toRaw(category));
        EXPECT_EQ(FWLog::fromRaw(FWLog::toRaw(category)), category);
    }
    EXPECT_THAT(raws, ElementsAre("engine", "bridge", "graph", "driverSync", "taps", "hw", "server", "watchdog",
                                  "app", "airplay"));
    EXPECT_EQ(FWLog::fromRaw("driversync"), std::nullopt);
}

}  // namespace
}  // namespace fw
