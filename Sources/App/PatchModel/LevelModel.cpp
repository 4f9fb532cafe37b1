// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/LevelModel.hpp"

#include <algorithm>
#include <cmath>

namespace fw {
namespace {

// Reduces meter readings to coarse steps so that small fluctuations publish nothing. update()
// snaps each reading, derives the raw mix from the snapped sources, and stores and signals only
// what differs. It finishes by telling the cable sound gate whether a stored source level is above
// 0.
std::vector<float> snapped(const std::vector<float>& levels) {
    std::vector<float> result(levels.size());
    std::transform(levels.begin(), levels.end(), result.begin(), LevelModel::snap);
    return result;
}

LevelModel::Levels snapped(const LevelModel::Levels& levels) {
    LevelModel::Levels result;
    for (const auto& [uid, values] : levels) result.emplace(uid, snapped(values));
    return result;
}

template <typename T, typename Notify>
void publishIfChanged(T& field, T value, Notify& changed) {
    // Snapping has already turned NaN into 0; a NaN would compare unequal to itself and be
    // published on every tick.
    if (field == value) return;
    field = std::move(value);
    // The field is assigned first, so a handler that reads the getter sees the new value.
    changed(field);
}

}  // namespace

float LevelModel::snap(float level) {
    // The negated comparison also sends NaN to 0 and keeps zero and negative levels away from the
    // logarithm.
    if (!(level > 1e-7f)) return 0;
    // Maps −60…0 dB to 0…1. A level of 0.5 is about −6.02 dB, so d is about 0.9 and steps about
    // 28.8; that rounds to 29, which is −5.625 dB, or about 0.523.
    const double d = (20.0 * std::log10(static_cast<double>(level)) + 60.0) / 60.0;
    const float steps = d >= 1 ? 32.0f : static_cast<float>(32.0 * std::max(d, 0.0));
    const float ratio = std::round(steps) / 32.0f;
    return ratio > 0 ? static_cast<float>(std::pow(10.0f, (60.0f * ratio - 60.0f) / 20.0f)) : 0.0f;
}

std::vector<float> LevelModel::loudest(const Levels& levels) {
    float left = 0;
    float right = 0;
    for (const auto& [uid, values] : levels) {
        if (values.empty()) continue;
        left = std::max(left, values[0]);
        right = std::max(right, values.size() > 1 ? values[1] : values[0]);
    }
    // Silence gives an empty list, not two zeros, so silent sources and no sources at all compare
    // equal.
    if (left == 0 && right == 0) return {};
    return {left, right};
}

void LevelModel::update(const Levels& sourceLevels, const std::vector<float>& outputLevels, float outputLevel,
                        const Levels& sinkLevels, const std::vector<float>& outputPreLevels) {
    Levels sources = snapped(sourceLevels);
    // Must come before the next statement, which moves `sources` away.
    std::vector<float> rawMix = loudest(sources);
    publishIfChanged(sourceLevels_, std::move(sources), sourceLevelsChanged);
    publishIfChanged(outputLevels_, snapped(outputLevels), outputLevelsChanged);
    publishIfChanged(outputPreLevels_, snapped(outputPreLevels), outputPreLevelsChanged);
    publishIfChanged(outputLevel_, snap(outputLevel), outputLevelChanged);
    publishIfChanged(sinkLevels_, snapped(sinkLevels), sinkLevelsChanged);
    publishIfChanged(rawMix_, std::move(rawMix), rawMixChanged);
    // Only sources count: a loud output fed by nothing the cables carry lets them rest.
    const bool sound = std::any_of(sourceLevels_.begin(), sourceLevels_.end(), [](const auto& entry) {
        return std::any_of(entry.second.begin(), entry.second.end(), [](float level) { return level > 0; });
    });
    cableSound_.setHasSound(sound);
}

void LevelModel::setDuckBadges(Badges badges) {
    publishIfChanged(duckBadges_, std::move(badges), duckBadgesChanged);
}

}  // namespace fw
