// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {

/// How one gain of the store sits on a fader: the gain at a fader position, heard at once while held,
/// stored when let go.
struct HeldGain {
    /// Where a fader is held: the gain, and the channel a split fader's drag moves (none: all of them).
    struct Place {
        float gain = 1;
        std::optional<int> channel;
    };

    std::function<float(double position)> gainAt;
    std::function<void(GraphStore&, float)> preview;
    std::function<void(GraphStore&, float)> store;
    /// A drag cut short; none: the store plays the stored gain again. A device's own volume, set as the
    /// fader moves, is put back here.
    std::function<void(GraphStore&)> cancel = {};
    /// A double click; none: unity through `store`.
    std::function<void(GraphStore&)> reset = {};
    /// A split fader's drag of one channel moves that channel by these rules (their cancel and reset are
    /// not used); none: every drag moves the gain above.
    std::function<HeldGain(int channel)> ofChannel = {};
};

namespace HeldGainBinding {

// What a fader's model passes with a position: nothing, or the channel of a split fader's drag.
inline std::optional<int> channelOf() {
    return std::nullopt;
}
inline std::optional<int> channelOf(std::optional<int> channel) {
    return channel;
}

inline void hold(std::optional<float>& held, const HeldGain::Place& place) {
    held = place.gain;
}
inline void hold(std::optional<HeldGain::Place>& held, const HeldGain::Place& place) {
    held = place;
}

}  // namespace HeldGainBinding

/// Binds a fader's model (a meter strip's or a bar's) to `gain`: every place of a drag is heard and kept
/// in `held` (a gain, or a gain and its channel), which the owner shows meanwhile; the place it is let go
/// at is stored once, a drag cut short gives the stored gain back and a double click stores unity (or
/// what `reset` stores). `refresh` shows the owner again after each. `held` and `refresh` belong to the
/// fader's owner, whose callbacks never outlive it.
template <typename FaderModel, typename Held>
void bindHeldGain(FaderModel& fader, GraphStore& store, std::optional<Held>& held,
                  std::function<void()> refresh, HeldGain gain) {
    const auto rules = std::make_shared<const HeldGain>(std::move(gain));
    // A drag's channel counts where the fader has rules for channels; the rules a drag moves by are its
    // channel's, else the fader's.
    const auto channelOf = [rules](auto&&... passed) {
        return rules->ofChannel ? HeldGainBinding::channelOf(passed...) : std::nullopt;
    };
    const auto rulesOf = [rules](std::optional<int> channel) {
        return channel ? rules->ofChannel(*channel) : *rules;
    };
    fader.onSetFrac = [&store, &held, refresh, channelOf, rulesOf](double position, auto&&... passed) {
        const std::optional<int> channel = channelOf(passed...);
        const HeldGain r = rulesOf(channel);
        const float at = r.gainAt(position);
        HeldGainBinding::hold(held, {at, channel});
        r.preview(store, at);
        refresh();
    };
    fader.onCommit = [&store, &held, refresh, channelOf, rulesOf](double position, auto&&... passed) {
        const HeldGain r = rulesOf(channelOf(passed...));
        held.reset();
        r.store(store, r.gainAt(position));
        refresh();
    };
    fader.onCancel = [&store, &held, refresh, rules] {
        held.reset();
        if (rules->cancel)
            rules->cancel(store);
        else
            store.endGainPreview();
        refresh();
    };
    fader.onResetVolume = [&store, &held, refresh, rules] {
        held.reset();
        if (rules->reset)
            rules->reset(store);
        else
            rules->store(store, 1.0f);
        refresh();
    };
}

}  // namespace fw
