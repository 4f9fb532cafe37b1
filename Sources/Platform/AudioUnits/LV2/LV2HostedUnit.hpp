// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "AudioUnits/LV2/LV2UnitBase.hpp"

namespace fw {

namespace AudioUnitProperty {
/// Announced on the main queue when the process hosting an out-of-process unit crashed or stopped
/// answering; from then on the unit passes its input through.
inline constexpr AudioUnitPropertyID outOfProcessHostFailed = 0x46574846;
}  // namespace AudioUnitProperty

/// An LV2 plug-in run out of process: a host process of ours (ferrowave-lv2-host, found next to the
/// program or through FERROWAVE_LV2_HOST) runs it, and audio and controls cross in shared memory. The
/// render never waits: it hands the host the current block and plays the host's answer to the previous
/// one, so the unit is one block late and says so in its latency. A block the host has not answered in
/// time plays the previous block's input instead, dry and as late as the effect. A host is hung when it
/// has answered nothing for hangTimeout of the time the machine gave it (catch-up cycles after a stall
/// hand it blocks faster than any host answers; those are not its fault); a hung host is ended, and a
/// host that ended is found at once. Then the unit passes its input through and announces
/// outOfProcessHostFailed. While the unit is bypassed and its fade has settled, the host is handed
/// nothing and sleeps.
class LV2HostedUnit final : public LV2UnitBase {
public:
    static constexpr std::chrono::milliseconds hangTimeout{2000};

    /// Starts the host and waits (on the loader, not the main queue) until it runs the plug-in; throws
    /// AUError (failedInitialization) when it does not within a few seconds.
    LV2HostedUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                  std::shared_ptr<const LV2PlugInInfo> plugIn);
    ~LV2HostedUnit() override;

    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

    /// The host's process id; 0 once it is gone.
    int hostProcessID() const noexcept;
    bool hostFailed() const noexcept;
    /// Waits until the host has answered every block handed to it, or `timeout` passed. For tests and
    /// benchmarks, which drive the render from their own thread. Thread: any but the render thread.
    bool waitForHost(std::chrono::milliseconds timeout) const;

protected:
    /// The plug-in's own latency plus the block the host runs behind.
    double latencyFrames() const override;
    /// The plug-in's own state as last handed to the host.
    std::optional<std::string> plugInState() const override;
    bool restorePlugInState(const std::string& text) override;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace fw
