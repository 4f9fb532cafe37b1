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
    std::function<float(double position)> gainAt;
    std::function<void(GraphStore&, float)> preview;
    std::function<void(GraphStore&, float)> store;
    /// A drag cut short; none: the store plays the stored gain again. A device's own volume, set as the
    /// fader moves, is put back here.
    std::function<void(GraphStore&)> cancel = {};
};

/// Binds a fader's model (a meter strip's or a bar's) to `gain`: every place of a drag is heard and kept
/// in `held`, which the owner shows meanwhile; the place it is let go at is stored once, a drag cut short
/// gives the stored gain back and a double click stores unity. `refresh` shows the owner again after
/// each. `held` and `refresh` belong to the fader's owner, whose callbacks never outlive it.
template <typename FaderModel>
void bindHeldGain(FaderModel& fader, GraphStore& store, std::optional<float>& held, std::function<void()> refresh,
                  HeldGain gain) {
    const auto rules = std::make_shared<const HeldGain>(std::move(gain));
    fader.onSetFrac = [&store, &held, refresh, rules](double position, auto&&...) {
        held = rules->gainAt(position);
        rules->preview(store, *held);
        refresh();
    };
    fader.onCommit = [&store, &held, refresh, rules](double position, auto&&...) {
        held.reset();
        rules->store(store, rules->gainAt(position));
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
        rules->store(store, 1.0f);
        refresh();
    };
}

}  // namespace fw
