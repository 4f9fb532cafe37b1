// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <vector>

#include "App/PatchModel/DuckTarget.hpp"
#include "FerrowaveCore/Ducking/DuckSidechain.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// The ducking rule of one microphone (a device source of some patch, which stores it in its
/// endpoint's `duckRule`): while the microphone's sample peak is at or above the threshold, every
/// target is lowered by the amount, falling with the attack and rising back with the release time.
/// The record has no defaults of its own: whoever makes a rule gives every field.
struct DuckRule {
    UUID id;
    /// A disabled rule stays stored but does nothing.
    bool enabled = false;
    /// In the order the user added them; may be empty.
    std::vector<DuckTarget> targets;
    /// dBFS of the microphone's sample peak.
    float thresholdDb = 0;
    /// Reduction while ducking; 0 or above reduces nothing.
    float amountDb = 0;
    float attackMs = 0;
    float releaseMs = 0;

    static constexpr float lowestThresholdDb = -80;
    static constexpr float deepestAmountDb = -30;

    /// The threshold as a linear level: exactly 1 for 0 dB and above (and for NaN), never below
    /// 0.0001 (−80 dB).
    float thresholdLinear() const;
    /// The gain the targets fall to: exactly 1 for an amount of 0 dB and above (and for NaN), never
    /// below ≈0.0316 (−30 dB).
    float floorGain() const;

    /// A rule made from the older per-source ducking settings, a linear peak threshold and an amount
    /// 0…1: a new id, enabled, the one target, attack 20 ms and release 300 ms. A threshold at or
    /// below 0.0001 (or NaN) becomes −80 dB; an amount of 1 or more (or NaN) −30 dB, a negative one
    /// 0 dB.
    static DuckRule fromLegacy(float threshold, float amount, DuckTarget target);

    /// Every field equal, floats by IEEE equality: a rule holding NaN equals nothing, itself included.
    friend bool operator==(const DuckRule&, const DuckRule&) = default;
};

/// What the rule's sidechain measures with: the derived threshold and floor, the times as stored.
DuckSidechain::Params sidechainParams(const DuckRule& rule);

/// JSON: {"id", "enabled", "targets", "thresholdDb", "amountDb", "attackMs", "releaseMs"}, every key
/// required; other keys are ignored. Reading throws DecodingError for a missing key, a wrong type, an
/// id that is no UUID, or any target that does not read.
void to_json(Json& json, const DuckRule& rule);
void from_json(const Json& json, DuckRule& rule);

}  // namespace fw
