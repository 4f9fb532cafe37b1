// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>

#include "App/Control/DebugServer.hpp"
#include "App/Control/Support/ControlServerTestSupport.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The numbers a request, an edit or a file may give where a pair, lane, column or count is meant: below
// the first, the far ones that overflow arithmetic on int, and beyond 64 bits.
const std::vector<std::string> kExtremes = {"-1", "1073741824", "2147483647", "9223372036854775807",
                                            "9223372036854775808"};

std::int64_t whole(const std::string& text) {
    // 2^63 is given as text only; where a number must be held, it stands as the largest there is.
    try {
        return std::stoll(text);
    } catch (const std::out_of_range&) {
        return std::numeric_limits<std::int64_t>::max();
    }
}

int held(const std::string& text) {
    return static_cast<int>(std::clamp<std::int64_t>(whole(text), std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
}

/// Patch "P" playing (microphone → speaker, a six-channel output with three pairs) with its control and
/// debug servers.
class HostileIndices : public test::ControlServerTest {
protected:
    HostileIndices() {
        debugOptions.enabled = false;
        debugOptions.startProbe = [](MicAggregateProbe::RunSlot) {};
        devices->start(kPatch);
        VirtualTime::advance(1s);
    }

    std::string debug(const std::string& target) {
        if (!debugServer) debugServer = std::make_unique<DebugServer>(*devices, debugOptions);
        return debugServer->route("GET " + target + " HTTP/1.1");
    }

    /// The command as a controller sends it, the pair index written as given.
    std::string control(const std::string& pairIndex) {
        const std::string body = R"({"requestId":"r1","command":"pair.setGain","target":{"patchId":")" +
                                 kPatch.uuidString() + R"(","sinkId":"multi","pairIndex":)" + pairIndex +
                                 R"(},"value":1.5})";
        const ControlHTTPResponse answer = server().route(ControlHTTPRequest{
            .method = "POST",
            .path = "/v1/commands",
            .headers = {{"authorization", "Bearer " + server().token()}, {"content-type", "application/json"}},
            .body = body});
        return std::to_string(answer.status) + " " + answer.body;
    }

    DebugServer::Options debugOptions;
    std::unique_ptr<DebugServer> debugServer;
};

// Every entry point refuses a number that names no pair, lane, column or count of what it indexes, with
// an answer that says so (a request) or by changing nothing (an edit), and the running patch plays on:
// `toPair=1073741824` once wrote before the matrix's crosspoints and killed the program.
TEST_F(HostileIndices, AnIndexBeyondWhatItNamesIsRefusedWhereItEntersAndNothingChanges) {
    ASSERT_TRUE(patch->isRunning());
    const std::string route = "/route?name=P&id=" + kRoute.uuidString();
    const struct {
        std::string entry;
        std::function<std::string(const std::string&)> give;
        /// What the answer says; empty for an edit, which answers nothing.
        std::string told;
    } entries[] = {
        {"debug /route toPair", [&](const std::string& n) { return debug(route + "&toPair=" + n); }, "toPair"},
        {"debug /channels pairs", [&](const std::string& n) { return debug("/channels?name=P&uid=multi&pairs=" + n); },
         "pairs"},
        {"control pair.setGain", [&](const std::string& n) { return control(n); }, ""},
        {"updateRoute", [&](const std::string& n) { return patch->updateRoute(kRoute, {}, {}, {}, held(n)), ""; }, ""},
        {"ensureRoute to a pair",
         [&](const std::string& n) { return patch->ensureRoute("mic", {}, {}, "multi", held(n)), ""; }, ""},
        {"ensureRoute from a lane",
         [&](const std::string& n) { return patch->ensureRoute({}, {}, held(n), "spk", 0), ""; }, ""},
        {"setSourceLane", [&](const std::string& n) { return patch->setSourceLane("mic", held(n)), ""; }, ""},
        {"setSinkLane", [&](const std::string& n) { return patch->setSinkLane("spk", held(n)), ""; }, ""},
        {"setPairGain", [&](const std::string& n) { return patch->setPairGain("multi", held(n), 0.5f), ""; }, ""},
        {"setPairName", [&](const std::string& n) { return patch->setPairName("multi", held(n), "X"), ""; }, ""},
        {"setPairMuted", [&](const std::string& n) { return patch->setPairMuted("multi", held(n), true), ""; }, ""},
    };
    for (const auto& entry : entries)
        for (const auto& n : kExtremes) {
            SCOPED_TRACE(entry.entry + " " + n);
            const Json before = Json(patch->snapshot());
            const std::string answer = entry.give(n);
            if (!entry.told.empty()) {
                EXPECT_THAT(answer, HasSubstr(R"({"error":")" + entry.told));
            } else if (entry.entry.starts_with("control")) {
                // A number beyond 64 bits is no v1 command at all.
                EXPECT_THAT(answer, StartsWith(n == kExtremes.back() ? "400 " : "404 "));
                EXPECT_THAT(answer, HasSubstr(n == kExtremes.back() ? "invalid_json" : "target_stale"));
            }
            VirtualTime::advance(100ms);
            EXPECT_EQ(Json(patch->snapshot()), before);
            EXPECT_TRUE(patch->isRunning());
        }
    // A pair that exists but not on the route's output, and a count of none.
    EXPECT_EQ(debug(route + "&toPair=1"), R"({"error":"toPair 1 liegt außerhalb von 0…0"})");
    EXPECT_EQ(debug(route + "&toPair=zwei"), R"({"error":"toPair ist keine ganze Zahl: zwei"})");
    EXPECT_EQ(debug("/channels?name=P&uid=multi&pairs=0"), R"({"error":"pairs 0 liegt außerhalb von 1…8"})");
    // A card column far out is not taken; one below the first is the first.
    EXPECT_FALSE(patch->placeCard(ElementRef::source("mic"), std::numeric_limits<int>::max()));
    EXPECT_FALSE(patch->placeCard(ElementRef::source("mic"), 1 << 30));
    EXPECT_EQ(patch->snapshot().cardColumns->at("source|mic"), 3);

    // What is in range is still taken.
    EXPECT_THAT(debug("/channels?name=P&uid=multi&pairs=2"), HasSubstr(R"("ok":true)"));
    EXPECT_EQ(sink("multi").pairCount, 2);
    patch->ensureRoute("mic", {}, {}, "multi", 1);
    const auto& routes = patch->routes();
    const auto added = std::find_if(routes.begin(), routes.end(), [](const RouteConfig& r) { return r.toUID == "multi"; });
    ASSERT_NE(added, routes.end());
    EXPECT_EQ(added->toPair, 1);
    EXPECT_THAT(control("1"), StartsWith("200 "));
    EXPECT_NEAR(patch->pairGain("multi", 1), 1.5f, 1e-6f);
    VirtualTime::advance(100ms);
    EXPECT_TRUE(patch->isRunning());
}

}  // namespace
}  // namespace fw
