// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>

#include "App/PatchModel/EditRanges.hpp"
#include "App/Shell/AppSoundFeedback.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {

void GraphStore::setSinkPairCount(const std::string& sinkUID, int count) {
    const auto scope = edit();
    // A sink that is no listed device (AirPlay, or one that is gone) has one pair.
    const auto device = outputDevice(sinkUID);
    const int limit = device ? std::max(1, device->outputChannels / 2) : 1;
    const int pairs = std::min({std::max(count, 1), limit, EditRanges::maxPairs});
    if (!assignField(Side::sink, sinkUID, &PatchEndpoint::pairCount, pairs)) return;
    // Routes into pairs that go rest, and play again when the count comes back; lanes of the own device
    // that go take their cables with them, and give them back as they return.
    edit().keepLaneCablesInStep();
    structuralEnding();
}

void GraphStore::setPairGain(const std::string& sinkUID, int pair, float gain) {
    const auto scope = edit();
    // No sink has more pairs; the list would grow to the number given.
    if (pair < 0 || pair >= EditRanges::maxPairs) return;
    const float g = limitedGain(Preview::Of::pair, gain);
    const auto p = static_cast<std::size_t>(pair);
    storeGain(
        {.of = Preview::Of::pair, .uid = sinkUID, .pair = pair},
        [&] {
            return editSink(sinkUID, [p, g](PatchEndpoint& s) {
                // Pairs without an entry play at unity; growing the list keeps them there.
                if (p < s.pairGains.size() ? s.pairGains[p] == g : g == 1.0f) return false;
                if (p >= s.pairGains.size()) s.pairGains.resize(p + 1, 1.0f);
                s.pairGains[p] = g;
                return true;
            });
        },
        [this] { matrixEnding(); });
}

void GraphStore::setPairMuted(const std::string& sinkUID, int pair, bool muted) {
    const auto scope = edit();
    const bool changed = editSink(sinkUID, [pair, muted](PatchEndpoint& s) {
        if (pair < 0 || pair >= s.pairCount) return false;
        const bool isMuted = std::find(s.pairMuted.begin(), s.pairMuted.end(), pair) != s.pairMuted.end();
        if (isMuted == muted) return false;
        if (muted)
            s.pairMuted.push_back(pair);
        else
            std::erase(s.pairMuted, pair);
        return true;
    });
    if (changed) matrixEnding();
}

void GraphStore::setPairName(const std::string& sinkUID, int pair, const std::string& name) {
    const auto scope = edit();
    if (pair < 0 || pair >= EditRanges::maxPairs) return;
    const auto p = static_cast<std::size_t>(pair);
    // An empty name restores the default one.
    if (editSink(sinkUID, [p, &name](PatchEndpoint& s) {
            if (p >= s.pairNames.size()) s.pairNames.resize(p + 1);
            s.pairNames[p] = trimmingWhitespace(name);
            return true;
        }))
        notifyMutation();
}

std::string GraphStore::pairName(const std::string& sinkUID, int pair) const {
    if (hasCustomPairName(sinkUID, pair))
        return trimmingWhitespace(sink(sinkUID)->pairNames[static_cast<std::size_t>(pair)]);
    const auto cached = defaultPairNames_.find(pair);
    if (cached != defaultPairNames_.end()) return cached->second;
    std::string name = localizedFormat("Kanal %lld & %lld", 2LL * pair + 1, 2LL * pair + 2);
    defaultPairNames_.emplace(pair, name);
    return name;
}

void GraphStore::forgetDefaultPairNames() {
    defaultPairNames_.clear();
}

}  // namespace fw
