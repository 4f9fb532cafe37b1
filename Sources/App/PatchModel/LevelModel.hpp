// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <string>
#include <vector>

#include "App/PatchModel/CableSoundGate.hpp"
#include "App/PatchModel/DuckBadge.hpp"
#include "Foundation/Signal.hpp"

namespace fw {

/// The meters of one patch, apart from its store so that a meter tick redraws only the meters. Every
/// reading is snapped to 32 steps over −60…0 dB and published only when it differs from what is shown.
/// Thread: main queue.
class LevelModel {
public:
    /// Levels per channel, keyed by endpoint uid.
    using Levels = std::map<std::string, std::vector<float>>;
    using Badges = std::map<std::string, DuckBadge>;

    const Levels& sinkLevels() const noexcept { return sinkLevels_; }
    const Levels& sourceLevels() const noexcept { return sourceLevels_; }
    /// After the patch's output gain and mute.
    const std::vector<float>& outputLevels() const noexcept { return outputLevels_; }
    /// Before the patch's output gain and mute.
    const std::vector<float>& outputPreLevels() const noexcept { return outputPreLevels_; }
    float outputLevel() const noexcept { return outputLevel_; }
    /// The loudest source levels, left and right; empty when every source is silent.
    const std::vector<float>& rawMix() const noexcept { return rawMix_; }
    const Badges& duckBadges() const noexcept { return duckBadges_; }
    /// Whether a source of this patch has sound, for its cables.
    CableSoundGate& cableSound() noexcept { return cableSound_; }
    const CableSoundGate& cableSound() const noexcept { return cableSound_; }

    /// Snaps every reading and publishes what changed, then tells the patch's cable sound gate whether a
    /// source has sound. Empty readings and 0 clear the meters.
    void update(const Levels& sourceLevels, const std::vector<float>& outputLevels, float outputLevel,
                const Levels& sinkLevels, const std::vector<float>& outputPreLevels);
    /// Publishes the ducking indicators when they differ from the shown ones.
    void setDuckBadges(Badges badges);

    /// A level on the meters' scale: 0, or one of 32 steps from −58.125 dB to 0 dB.
    static float snap(float level);
    /// The loudest left and right values over all entries (a mono entry counts on both sides).
    static std::vector<float> loudest(const Levels& levels);

    Signal<const Levels&> sinkLevelsChanged;
    Signal<const Levels&> sourceLevelsChanged;
    Signal<const std::vector<float>&> outputLevelsChanged;
    Signal<const std::vector<float>&> outputPreLevelsChanged;
    Signal<float> outputLevelChanged;
    Signal<const std::vector<float>&> rawMixChanged;
    Signal<const Badges&> duckBadgesChanged;

private:
    Levels sinkLevels_;
    Levels sourceLevels_;
    std::vector<float> outputLevels_;
    std::vector<float> outputPreLevels_;
    float outputLevel_ = 0;
    std::vector<float> rawMix_;
    Badges duckBadges_;
    CableSoundGate cableSound_;
};

}  // namespace fw
