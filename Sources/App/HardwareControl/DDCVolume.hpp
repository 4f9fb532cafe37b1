// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "App/HardwareControl/DDCNative.hpp"
#include "App/HardwareControl/MonitorVolume.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Time.hpp"

namespace fw {

/// The speaker volume of external monitors over DDC/CI (VCP feature 0x62). A monitor is found by the
/// name of its audio output; a volume of 0…1 becomes the monitor's own scale; a fader drag reaches each
/// monitor as at most one write every 0.12 s, always of the newest value; once writing stops the value
/// is read back, and a monitor that stays silent is searched for and written once more before it is
/// reported unreachable.
///
/// All display traffic runs on one serial queue ("design.kelvane.ferrowave.ddc"), one piece of work at a
/// time including its waits (a display needs 50 ms before it answers, and 120 ms between attempts), so
/// no two monitors' transfers interleave. The monitor list is shared with the caller's thread under a
/// lock that no transfer holds.
class DDCVolume final : public MonitorVolume {
public:
    explicit DDCVolume(DDCEnvironment environment);
    ~DDCVolume() override;

    /// The program's service, on the system's displays.
    static DDCVolume& shared();

    /// Thread: any.
    void setVolume(const std::string& displayUUID, float volume) override;
    /// Thread: any.
    bool isAvailable() const override;
    /// The monitor whose product name equals the device name (case ignored), else the first whose name
    /// holds it or is held by it. Searches the displays when none are known, at most every 5 s.
    /// Thread: any (the patch runtime's main queue).
    std::optional<std::string> displayUUID(const std::string& deviceName) override;
    /// Thread: any; the completion runs on the service's queue.
    void readVolume(const std::string& displayUUID, std::function<void(std::optional<float>)> completion) override;
    /// Thread: any.
    void forgetMonitors() override;

    /// A service that has found nothing, on `environment` (between tests).
    /// Thread: while none of the service's work is pending.
    void reset(DDCEnvironment environment);

    static constexpr std::uint8_t speakerVolume = 0x62;

private:
    using Done = std::function<void()>;
    using Job = std::function<void(Done)>;
    using Reading = std::optional<DDCNative::VCPReading>;

    // Serial work with waits: each job runs to its end before the next begins.
    void enqueue(Job job);
    void runNextJob();
    void after(Duration delay, Task then);
    void scheduleJob(Duration delay, Job job);

    void setVolumeJob(const std::string& key, float volume, Done done);
    void drain(const std::string& key, Done done);
    void verify(const std::string& key, Done done);
    void heal(const std::string& key, Done done);
    void readVCP(const DDCNative::Monitor& monitor, std::function<void(Reading)> then);
    void readAttempts(const DDCNative::Monitor& monitor, bool pauseFirst, int attempt, std::function<void(Reading)> then);
    void maximum(const std::string& key, const DDCNative::Monitor& monitor, std::function<void(std::optional<int>)> then);
    std::optional<DDCNative::Monitor> monitor(const std::string& key) const;

    // Guarded by lock_.
    mutable std::mutex lock_;
    DDCEnvironment environment_;
    std::optional<std::vector<DDCNative::Monitor>> monitors_;
    std::optional<MonoTime> lastSearch_;

    // Touched only on queue_.
    std::map<std::string, float> pending_;
    std::set<std::string> inFlight_;
    std::map<std::string, float> lastWanted_;
    std::set<std::string> healing_;
    std::map<std::string, int> maxima_;
    std::deque<Job> jobs_;
    bool jobRunning_ = false;

    // Last: it goes first, so no work of it runs while the rest goes.
    DispatchQueue queue_{"design.kelvane.ferrowave.ddc"};
};

}  // namespace fw
