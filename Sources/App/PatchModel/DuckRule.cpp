// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/DuckRule.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"

namespace fw {

// Turns a rule's decibel settings into the linear values its sidechain measures with, builds rules
// from the older linear settings, and reads and writes them as JSON. Limits are applied when
// deriving values, so the stored decibels stay as given.
float DuckRule::thresholdLinear() const {
    // Negated so that NaN, which fails every comparison, also gives 1.
    if (!(thresholdDb < 0)) return 1;
    // -20 dB gives 0.1; -100 dB is first held at -80.
    return std::pow(10.0f, std::max(thresholdDb, lowestThresholdDb) / 20.0f);
}

float DuckRule::floorGain() const {
    if (!(amountDb < 0)) return 1;
    return std::pow(10.0f, std::max(amountDb, deepestAmountDb) / 20.0f);
}

DuckRule DuckRule::fromLegacy(float threshold, float amount, DuckTarget target) {
    // NaN counts as silence here: a NaN threshold would be written as null and lose the rule on the
    // next load.
    const float thresholdDb = threshold > 0.0001f ? 20.0f * std::log10(threshold) : lowestThresholdDb;
    // The negated test sends NaN to full depth; an amount of 0.5 becomes -15 dB.
    const float depth = !(amount < 1.0f) ? 1.0f : (amount < 0.0f ? 0.0f : amount);
    return DuckRule{
        .id = UUID::random(),
        .enabled = true,
        .targets = {std::move(target)},
        .thresholdDb = thresholdDb,
        .amountDb = deepestAmountDb * depth,
        .attackMs = 20,
        .releaseMs = 300,
    };
}

DuckSidechain::Params sidechainParams(const DuckRule& rule) {
    return {rule.thresholdLinear(), rule.floorGain(), rule.attackMs, rule.releaseMs};
}

void to_json(Json& json, const DuckRule& rule) {
    JsonWriter out(json);
    out.put("id", rule.id);
    out.put("enabled", rule.enabled);
    out.put("targets", rule.targets);
    out.put("thresholdDb", rule.thresholdDb);
    out.put("amountDb", rule.amountDb);
    out.put("attackMs", rule.attackMs);
    out.put("releaseMs", rule.releaseMs);
}

void from_json(const Json& json, DuckRule& rule) {
    const JsonReader in(json);
    // The new rule is complete before it is assigned, so a field that throws leaves the old one
    // unchanged.
    rule = DuckRule{
        .id = in.required<UUID>("id"),
        .enabled = in.required<bool>("enabled"),
        .targets = in.required<std::vector<DuckTarget>>("targets"),
        .thresholdDb = in.required<float>("thresholdDb"),
        .amountDb = in.required<float>("amountDb"),
        .attackMs = in.required<float>("attackMs"),
        .releaseMs = in.required<float>("releaseMs"),
    };
}

}  // namespace fw
