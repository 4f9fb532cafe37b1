// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <compare>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Foundation/Signal.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// What the running patches carry from one loopback device into another: the sound a patch reads from
/// one and plays into the other. A loopback device hands back what it is played, so flows that close a
/// circle — through one patch or through several — would send a sound round and round, louder each time.
/// The patches of one program share one; each refuses a flow that would close a circle through the
/// others' and publishes what it plays. Thread: main queue.
class LoopbackFlows {
public:
    LoopbackFlows() = default;
    LoopbackFlows(const LoopbackFlows&) = delete;
    LoopbackFlows& operator=(const LoopbackFlows&) = delete;

    struct Flow {
        std::string from;
        std::string into;
        friend auto operator<=>(const Flow&, const Flow&) = default;
    };

    /// Whether `patch` carrying `from`'s sound into `into` closes a circle: `into` is `from`, or the other
    /// patches — or `patch` itself with the flows `carried` — carry `into`'s sound on to `from`, however
    /// many devices lie between.
    bool closesCircle(const UUID& patch, const std::string& from, const std::string& into,
                      const std::set<Flow>& carried = {}) const;
    /// The flows `patch` carries from now on; none once it stops. A change is told through `changed`
    /// on the main queue after the call, once for a burst of changes.
    void publish(const UUID& patch, std::set<Flow> flows);

    /// Some patch carries other flows now: a patch that refused one may carry it now.
    Signal<> changed;

private:
    std::map<UUID, std::set<Flow>> flows_;
    /// Held by the pending task that tells `changed`; the task finds it gone with the object.
    std::shared_ptr<LoopbackFlows*> self_ = std::make_shared<LoopbackFlows*>(this);
    bool telling_ = false;
};

}  // namespace fw
