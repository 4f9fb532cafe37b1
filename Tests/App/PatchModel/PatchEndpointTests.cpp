// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/PatchModel/PatchEndpoint.hpp"
#include "Support/JsonTesting.hpp"

namespace fw {
namespace {

// Checks how a PatchEndpoint is read from JSON and written back, and how two of them compare. The
// decoding tests parse literal text through this helper or JsonCoding, then compare the whole
// endpoint, single fields or the exact error message. The writing test goes the other way, from
// endpoint to JSON text, and ends with a round trip. Whole-endpoint checks rest on the equality
// operator, which the last test examines on its own.
PatchEndpoint decode(const char* text) { return Json::parse(text).get<PatchEndpoint>(); }

TEST(PatchEndpointJson, AbsentAndNullKeysTakeTheirDefaultsAndTheOlderGainFillsBothSides) {
    const auto withGains = [](float left, float right) {
        PatchEndpoint e{.uid = "Mic"};
        e.gainL = left;
        e.gainR = right;
        return e;
    };
    // What is left when a duckRule cannot be read: the rule stays unset, while the keys on either
    // side of it, muted and pairCount, keep their values. Three cases expect this: a rule without
    // releaseMs, a rule that is a plain string, and one whose target has a sink with only a
    // patchId.
    PatchEndpoint ruleDropped{.uid = "Mic"};
    ruleDropped.muted = true;
    ruleDropped.pairCount = 2;
    // A side's own key wins over the older gain, whatever is left: gain 0.5 with gainR 0.8 gives
    // 0.5 left and 0.8 right. Unknown keys such as gainLR are skipped without an error.
    const struct {
        const char* json;
        PatchEndpoint expected;
    } cases[] = {
        {R"({"uid": "Mic"})", PatchEndpoint{.uid = "Mic"}},
        {R"({"uid": "Mic", "kind": null, "enabled": null, "displayName": null, "gainL": null, "pairGains": null})",
         PatchEndpoint{.uid = "Mic"}},
        {R"({"uid": "Mic", "future": {"nested": true}, "gainLR": 3})", PatchEndpoint{.uid = "Mic"}},
        {R"({"uid": "Mic", "gain": 0.5})", withGains(0.5f, 0.5f)},
        {R"({"uid": "Mic", "gain": 0.5, "gainR": 0.8})", withGains(0.5f, 0.8f)},
        {R"({"uid": "Mic", "gain": 0.5, "gainL": 0.25, "gainR": 0.8})", withGains(0.25f, 0.8f)},
        {R"({"uid": "Mic", "muted": true, "duckRule": {"id": "0F8FAD5B-D9CB-469F-A165-70867728950E",
             "enabled": true, "targets": [], "thresholdDb": -30, "amountDb": -12, "attackMs": 20}, "pairCount": 2})",
         ruleDropped},
        {R"({"uid": "Mic", "muted": true, "duckRule": "loud", "pairCount": 2})", ruleDropped},
        {R"({"uid": "Mic", "muted": true, "duckRule": {"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "enabled": true,
             "targets": [{"sink": {"patchId": "0F8FAD5B-D9CB-469F-A165-70867728950E"}}], "thresholdDb": -30,
             "amountDb": -12, "attackMs": 20, "releaseMs": 300}, "pairCount": 2})",
         ruleDropped},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.json), c.expected) << c.json;

    // Values are taken as read, out of range or not.
    const PatchEndpoint odd = decode(R"({"uid": "x", "gainL": 7.5, "pairCount": -3, "pairMuted": [9]})");
    EXPECT_EQ(odd.gainL, 7.5f);
    EXPECT_EQ(odd.pairCount, -3);
    EXPECT_EQ(odd.pairMuted, std::vector<int>{9});
}

TEST(PatchEndpointJson, AMissingUidAWrongTypeOrAnUnknownKindFailsNamingTheKey) {
    // Messages start with the key, and with the index for an array element, as in pairMuted[1]. A
    // root that is not an object has no key to name, so its message starts with the expectation
    // itself. Kinds match by exact case, so "Device" is unknown.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"kind": "device"})", "uid: required key is missing"},
        {R"({"uid": null})", "uid: expected a string, found null"},
        {R"({"uid": 17})", "uid: expected a string, found number"},
        {R"({"uid": "x", "kind": "Device"})", "kind: unknown endpoint kind \"Device\""},
        {R"({"uid": "x", "kind": "bluetooth"})", "kind: unknown endpoint kind \"bluetooth\""},
        {R"({"uid": "x", "enabled": 1})", "enabled: expected a Boolean, found number"},
        {R"({"uid": "x", "gainL": true})", "gainL: expected a number, found boolean"},
        {R"({"uid": "x", "gainR": 1e39})", "gainR: the number 1e+39 does not fit a Float"},
        {R"({"uid": "x", "pairCount": 1.5})", "pairCount: expected an integer, found number"},
        {R"({"uid": "x", "laneIndex": 1.5})", "laneIndex: expected an integer, found number"},
        {R"({"uid": "x", "pairMuted": [0, true]})", "pairMuted[1]: expected an integer, found boolean"},
        {R"({"uid": "x", "pairGains": [1, "0.5"]})", "pairGains[1]: expected a number, found string"},
        {R"({"uid": "x", "pairNames": "Stimme"})", "pairNames: expected an array, found string"},
        {R"({"uid": "x", "chainID": "chain-1"})", "chainID: not a UUID: chain-1"},
        {R"(["uid", "x"])", "expected an object, found array"},
    };
    for (const auto& c : cases) EXPECT_EQ(test::decodingFailure<PatchEndpoint>(c.json), c.error) << c.json;

    // A pair or lane number stored far out reads as an end of int's range, for the load to bring it into
    // range: one such number does not make the whole file unreadable.
    const auto far = JsonCoding::decode<PatchEndpoint>(Json::parse(
        R"({"uid": "x", "laneIndex": 3000000000, "pairCount": 1e300, "pairMuted": [-9223372036854775808, 18446744073709551615]})"));
    // 3000000000 lies above int's maximum of 2147483647. 1e300 is written as a floating-point
    // number but is whole, so it is clamped, where 1.5 is refused as not an integer.
    EXPECT_EQ(far.laneIndex, std::numeric_limits<int>::max());
    EXPECT_EQ(far.pairCount, std::numeric_limits<int>::max());
    // The inputs are the lowest signed and the highest unsigned 64-bit values. Narrowing the
    // second through a signed 64-bit integer would give -1 instead of the maximum.
    EXPECT_EQ(far.pairMuted, (std::vector<int>{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}));
}

TEST(PatchEndpointJson, WritesEveryPlainKeyInOrderAndOptionalKeysOnlyWhenSet) {
    // Comparing the dumped text pins the key order and the number format too: a gain of 1 is
    // written as 1, not 1.0.
    EXPECT_EQ(Json(PatchEndpoint{.uid = "Mic"}).dump(),
              R"({"uid":"Mic","kind":"device","enabled":true,"connected":true,"gainL":1,"gainR":1,"muted":false,)"
              R"("gainScaleMax":1,"duckThreshold":0.05,"duckAmount":0.4,"agcEnabled":false,"agcTarget":0.3,)"
              R"("echoCancelEnabled":false,"splitVolume":false,"collapsed":false,"exclusiveWhenConnected":false,)"
              R"("airPlayVolume":0.5,"pairCount":1,"pairGains":[],"pairNames":[],"pairMuted":[],"pairCollapsed":[]})");

    // The older single gain is read, never written back.
    const Json legacy = Json(decode(R"({"uid": "Mic", "gain": 0.5})"));
    EXPECT_FALSE(legacy.contains("gain"));
    EXPECT_EQ(legacy.at("gainL").dump(), "0.5");
    EXPECT_EQ(legacy.at("gainR").dump(), "0.5");

    PatchEndpoint set{.uid = "airplay:1", .kind = PatchEndpoint::Kind::airplay, .displayName = "Küche"};
    set.holdSampleRate = 44100;
    // Zero is a lane like the others: a writer testing the value instead of its presence would
    // drop the key.
    set.laneIndex = 0;
    set.chainID = UUID();
    const Json written = set;
    EXPECT_EQ(written.at("kind"), "airplay");
    EXPECT_EQ(written.at("displayName"), "Küche");
    // Compared as text, because 44100 and 44100.0 are equal as JSON numbers.
    EXPECT_EQ(written.at("holdSampleRate").dump(), "44100");
    EXPECT_EQ(written.at("laneIndex"), 0);
    EXPECT_EQ(written.at("chainID"), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(written.get<PatchEndpoint>(), set);
}

TEST(PatchEndpoint, KindRawValuesAndEqualityOverEveryField) {
    for (auto kind : {PatchEndpoint::Kind::device, PatchEndpoint::Kind::app, PatchEndpoint::Kind::airplay})
        EXPECT_EQ(PatchEndpoint::kindFromRaw(PatchEndpoint::toRaw(kind)), kind);
    EXPECT_EQ(PatchEndpoint::toRaw(PatchEndpoint::Kind::airplay), "airplay");
    // Reading a raw kind yields an empty optional for an unknown name, and case counts.
    EXPECT_EQ(PatchEndpoint::kindFromRaw("App"), std::nullopt);

    PatchEndpoint a{.uid = "Out"};
    a.pairMuted = {0, 2};
    PatchEndpoint b = a;
    EXPECT_EQ(a, b);
    // The same pairs in another order make a different endpoint.
    b.pairMuted = {2, 0};
    EXPECT_NE(a, b);
    // Starting again from a keeps the next difference down to one field.
    b = a;
    b.displayName = "";
    EXPECT_NE(a, b);  // an empty name is a name
    b = a;
    // A default-constructed rule still differs from no rule at all.
    b.duckRule = DuckRule{};
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace fw
