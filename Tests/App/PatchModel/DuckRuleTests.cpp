// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "App/PatchModel/DuckRule.hpp"
#include "Foundation/DecodingError.hpp"

namespace fw {
namespace {

// Pins down how a duck rule turns decibel settings into linear gains, converts older settings,
// compares itself and travels through JSON. A small factory builds an otherwise fixed rule from a
// threshold and an amount, and the tests read the derived gains or the sidechain parameters made
// from them. Target tests cover identity, hashing and swapping one patch for another. The JSON
// tests fix the written text byte for byte, then break one valid record in a single place at a
// time and compare the error's path and wording.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The optional is dereferenced unchecked while the constants are initialised, so these literals
// must stay well-formed UUIDs.
const UUID kPatchA = *UUID::fromString("AAAAAAAA-0000-4000-8000-000000000001");
const UUID kPatchB = *UUID::fromString("BBBBBBBB-0000-4000-8000-000000000002");
const UUID kPatchC = *UUID::fromString("CCCCCCCC-0000-4000-8000-000000000003");

// Each call draws a random id, so two rules made here differ even with equal arguments. Tests that
// need equal rules copy one instead of calling this twice.
DuckRule rule(float thresholdDb, float amountDb) {
    return {UUID::random(), true, {DuckTarget::patch(kPatchA)}, thresholdDb, amountDb, 20, 300};
}

// The threshold is held to -80 to 0 dB and the floor to -30 to 0 dB before the conversion
// 10^(dB/20). So -100 dB gives a threshold of 10^-4 = 0.0001 but a floor of 10^-1.5, about 0.0316.
// NaN ends at unity for both.
TEST(DuckRule, ThresholdAndFloorAreClampedAndUnityFromZeroDecibelsUp) {
    const struct {
        float db;
        float threshold;
        float floor;
    } cases[] = {
        {-100, 0.0001f, std::pow(10.0f, -1.5f)},
        {-80, 0.0001f, std::pow(10.0f, -1.5f)},
        {-60, 0.001f, std::pow(10.0f, -1.5f)},
        {-20, 0.1f, 0.1f},
        {-6, std::pow(10.0f, -0.3f), std::pow(10.0f, -0.3f)},
        {0, 1, 1},
        {6, 1, 1},
        {kNaN, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        // The other setting stays at 0 dB, so a failure points to one conversion alone.
        EXPECT_FLOAT_EQ(rule(c.db, 0).thresholdLinear(), c.threshold);
        EXPECT_FLOAT_EQ(rule(0, c.db).floorGain(), c.floor);
    }
    // A literal value anchors the table, whose expected floors come from std::pow themselves.
    EXPECT_NEAR(rule(0, -60).floorGain(), 0.0316f, 1e-4f);
    // Exactly unity, not merely close: a floor of 1 must never lower anything.
    EXPECT_EQ(rule(0, 0).floorGain(), 1.0f);
    EXPECT_EQ(rule(0, 0).thresholdLinear(), 1.0f);
}

// The parameters must carry the limited gains, not the raw decibels: -100 and -60 dB arrive as
// 0.0001 and 10^-1.5. The times pass through unchanged, and they are set away from the factory's
// 20 and 300 so that a fixed default would show.
TEST(DuckRule, SidechainMeasuresWithTheClampedThresholdAndFloor) {
    DuckRule clamped = rule(-100, -60);
    clamped.attackMs = 15;
    clamped.releaseMs = 250;
    const DuckSidechain::Params params = sidechainParams(clamped);
    EXPECT_FLOAT_EQ(params.thresholdLinear, 0.0001f);
    EXPECT_FLOAT_EQ(params.floorGain, std::pow(10.0f, -1.5f));
    EXPECT_EQ(params.attackMs, 15);
    EXPECT_EQ(params.releaseMs, 250);
    EXPECT_EQ(sidechainParams(rule(0, 0)), (DuckSidechain::Params{1, 1, 20, 300}));
}

// The old threshold is a linear level and becomes 20*log10, limited to -80 to 0 dB: 0.05 gives
// -26.02. The old amount is limited to 0 to 1 and scaled by -30 dB: 0.4 gives -12, 2 gives -30 and
// -0.5 gives 0. NaN lands on the lowest value of either range.
TEST(DuckRule, LegacySettingsBecomeAnEnabledRuleWithFixedTimes) {
    const struct {
        float threshold, amount;
        float thresholdDb, amountDb;
    } cases[] = {
        {0.05f, 0.4f, -26.0206f, -12},
        {0, 2, -80, -30},
        {1, 0, 0, 0},
        {0.0001f, 1, -80, -30},
        {0.5f, -0.5f, -6.0206f, 0},
        {0.5f, kNaN, -6.0206f, -30},
        {kNaN, 0.5f, -80, -15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << " / " << c.amount);
        const DuckTarget target = DuckTarget::source(kPatchA, "Mic");
        const DuckRule converted = DuckRule::fromLegacy(c.threshold, c.amount, target);
        // The logarithm needs a tolerance; the scaled amount is expected to come out exactly.
        EXPECT_NEAR(converted.thresholdDb, c.thresholdDb, 1e-3);
        EXPECT_EQ(converted.amountDb, c.amountDb);
        EXPECT_TRUE(converted.enabled);
        EXPECT_EQ(converted.targets, std::vector<DuckTarget>{target});
        EXPECT_EQ(converted.attackMs, 20);
        EXPECT_EQ(converted.releaseMs, 300);
    }
    // Converting the same settings twice must yield two rules with distinct ids.
    EXPECT_NE(DuckRule::fromLegacy(0.05f, 0.4f, DuckTarget::patch(kPatchA)).id,
              DuckRule::fromLegacy(0.05f, 0.4f, DuckTarget::patch(kPatchA)).id);
}

TEST(DuckRule, EqualityIsFieldByFieldAndNaNEqualsNothing) {
    const DuckRule base = rule(-30, -12);
    DuckRule other = base;
    EXPECT_EQ(other, base);
    other.targets.push_back(DuckTarget::sink(kPatchB, "Speakers"));
    EXPECT_NE(other, base);
    other = base;
    other.releaseMs = 301;
    EXPECT_NE(other, base);
    other = base;
    other.attackMs = kNaN;
    // NaN differs from itself, so a rule holding one is unequal even to the same object. Code that
    // detects changes by comparing rules would see such a rule as changed each time.
    EXPECT_NE(other, other);
}

TEST(DuckTarget, PatchIdEqualityHashAndReplacingPatch) {
    const DuckTarget patch = DuckTarget::patch(kPatchA);
    const DuckTarget sink = DuckTarget::sink(kPatchA, "x");
    const DuckTarget source = DuckTarget::source(kPatchA, "x");
    EXPECT_EQ(sink.patchId(), kPatchA);
    // Same patch and uid, different case: different targets.
    EXPECT_NE(sink, source);
    EXPECT_NE(sink, DuckTarget::sink(kPatchA, "y"));
    // The fourth element repeats the sink, so four insertions leave three entries. This needs
    // equal targets to hash alike as well as compare equal.
    const std::unordered_set<DuckTarget> set{patch, sink, source, DuckTarget::sink(kPatchA, "x")};
    EXPECT_EQ(set.size(), 3u);

    EXPECT_EQ(sink.replacingPatch(kPatchA, kPatchB), DuckTarget::sink(kPatchB, "x"));
    EXPECT_EQ(source.replacingPatch(kPatchA, kPatchB), DuckTarget::source(kPatchB, "x"));
    EXPECT_EQ(patch.replacingPatch(kPatchA, kPatchB), DuckTarget::patch(kPatchB));
    // A target that points to a patch other than the one being replaced comes back unchanged.
    EXPECT_EQ(DuckTarget::sink(kPatchC, "x").replacingPatch(kPatchA, kPatchB), DuckTarget::sink(kPatchC, "x"));
}

// The id is given in lower case on purpose: it is written in upper case and still compares equal
// once read back.
TEST(DuckRuleJson, WritesEveryFieldInOrderAndReadsItBack) {
    const DuckRule original{*UUID::fromString("0f8fad5b-d9cb-469f-a165-70867728950e"),
                            true,
                            {DuckTarget::patch(kPatchA), DuckTarget::sink(kPatchB, "Speakers"),
                             DuckTarget::source(kPatchC, "com.example.player")},
                            -26.0206f,
                            -12,
                            20,
                            300};
    const Json json = original;
    // Comparing the dumped text fixes key order and number format too, which a comparison of
    // parsed values would miss.
    EXPECT_EQ(json.dump(),
              R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","enabled":true,"targets":[)"
              R"({"patch":{"patchId":"AAAAAAAA-0000-4000-8000-000000000001"}},)"
              R"({"sink":{"patchId":"BBBBBBBB-0000-4000-8000-000000000002","sinkUID":"Speakers"}},)"
              R"({"source":{"patchId":"CCCCCCCC-0000-4000-8000-000000000003","sourceUID":"com.example.player"}}],)"
              R"("thresholdDb":-26.0206,"amountDb":-12,"attackMs":20,"releaseMs":300})");
    EXPECT_EQ(json.get<DuckRule>(), original);
    EXPECT_EQ(Json::parse(json.dump()).get<DuckRule>(), original);
}

TEST(DuckRuleJson, EveryKeyIsRequiredAndTargetsHoldExactlyOneCase) {
    // Built once, because the random id would otherwise differ between the broken copies.
    const Json valid = Json(rule(-30, -12));
    const struct {
        const char* what;
        std::function<void(Json&)> change;
        const char* error;
    } cases[] = {
        {"no releaseMs", [](Json& j) { j.erase("releaseMs"); }, "releaseMs: required key is missing"},
        {"null enabled", [](Json& j) { j["enabled"] = nullptr; }, "enabled: expected a Boolean, found null"},
        {"a number as text", [](Json& j) { j["amountDb"] = "-12"; }, "amountDb: expected a number, found string"},
        {"a Boolean as a number", [](Json& j) { j["attackMs"] = true; }, "attackMs: expected a number, found boolean"},
        {"an id that is no UUID", [](Json& j) { j["id"] = "not-a-uuid"; }, "id: not a UUID: not-a-uuid"},
        {"an empty target", [](Json& j) { j["targets"][0] = Json::object(); },
         "targets[0]: Invalid number of keys found, expected one."},
        {"two cases in one target",
         [](Json& j) {
             // The record already holds a patch key here, so adding a sink makes two cases.
             j["targets"][0]["sink"] = {{"patchId", kPatchB.uuidString()}, {"sinkUID", "x"}};
         },
         "targets[0]: Invalid number of keys found, expected one."},
        {"a sink without its uid", [](Json& j) { j["targets"][0] = {{"sink", {{"patchId", kPatchB.uuidString()}}}}; },
         "targets[0].sink.sinkUID: required key is missing"},
        {"a target that is not an object", [](Json& j) { j["targets"][0] = "patch"; },
         "targets[0]: expected an object, found string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json broken = valid;
        c.change(broken);
        try {
            // The call must throw; reaching the next line is recorded as a failure. An exception
            // of another type is not caught here and fails the test as well.
            broken.get<DuckRule>();
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.description(), c.error);
        }
    }

    // Keys outside the record count for nothing, also beside a target's case key.
    Json extended = valid;
    extended["future"] = 1;
    extended["targets"][0]["comment"] = "kept out";
    // Both sides are decoded, so the unknown keys are the only difference between the inputs.
    EXPECT_EQ(extended.get<DuckRule>(), valid.get<DuckRule>());
    // Ids read in any case.
    Json lower = valid;
    lower["targets"][0]["patch"]["patchId"] = "aaaaaaaa-0000-4000-8000-000000000001";
    EXPECT_EQ(lower.get<DuckRule>().targets[0].patchId(), kPatchA);
}

}  // namespace
}  // namespace fw
