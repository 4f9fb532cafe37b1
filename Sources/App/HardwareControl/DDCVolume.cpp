// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/HardwareControl/DDCVolume.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
// Turns volume requests into paced DDC/CI writes and checks afterwards that the monitor took them.
// Public calls hop onto a serial queue, where jobs run one after another, each holding its turn
// until it calls its Done. A new volume starts a write loop for its monitor, which ends in a
// read-back; silence there leads to one new search and rewrite before the monitor is reported
// unreachable. The monitor list is also used from callers' threads and stays under lock_, while
// the remaining state belongs to the queue.
constexpr auto hw = FWLog::Category::hw;

/// At most one write per monitor this often while a fader moves.
constexpr Duration writeInterval = 120ms;
/// How long after the last write the value is read back.
constexpr Duration verifyDelay = 150ms;
/// Between two attempts at reading a monitor.
constexpr Duration retryPause = 120ms;
constexpr int readAttemptsPerReading = 3;
/// A lookup searches the displays at most this often while none is known.
constexpr Duration searchInterval = 5s;
/// The scale used when a monitor does not tell its maximum.
constexpr int fallbackMaximum = 100;

}  // namespace

DDCVolume::DDCVolume(DDCEnvironment environment) : environment_(std::move(environment)) {}

DDCVolume::~DDCVolume() = default;

DDCVolume& DDCVolume::shared() {
    static DDCVolume service(DDCEnvironment::system());
    return service;
}

void DDCVolume::reset(DDCEnvironment environment) {
    {
        std::lock_guard lock(lock_);
        environment_ = std::move(environment);
        monitors_.reset();
        lastSearch_.reset();
    }
    // These fields have no lock, which is why no work may be pending on the queue here.
    pending_.clear();
    inFlight_.clear();
    lastWanted_.clear();
    healing_.clear();
    maxima_.clear();
    jobs_.clear();
    jobRunning_ = false;
}

// --- Interface ----------------------------------------------------------------------------------------

bool DDCVolume::isAvailable() const {
    std::lock_guard lock(lock_);
    return DDCNative::isAvailable(environment_);
}

std::optional<std::string> DDCVolume::displayUUID(const std::string& deviceName) {
    if (deviceName.empty()) return std::nullopt;
    std::vector<DDCNative::Monitor> known;
    {
        // Held through the search, so a second caller waits for its result instead of starting
        // another.
        std::lock_guard lock(lock_);
        const MonoTime now = Clock::now();
        if (!monitors_ && (!lastSearch_ || now - *lastSearch_ >= searchInterval)) {
            // Stamped before the search, so one that finds nothing also starts the 5 s wait.
            lastSearch_ = now;
            auto found = DDCNative::monitors(environment_);
            if (!found.empty()) {
                std::vector<std::string> names;
                for (const auto& m : found) names.push_back(m.name);
                FWLog::info(hw, fmt::format("DDC: {} Monitor(e) erkannt — {}", found.size(), fmt::join(names, ", ")));
                monitors_ = std::move(found);
            }
        }
        if (!monitors_) return std::nullopt;
        known = *monitors_;
    }
    const std::string wanted = uppercased(deviceName);
    // Exact names get a full pass first: with "ABC 27" listed before "ABC 27X", the device "ABC
    // 27X" must not stop at the shorter name it contains.
    for (const auto& m : known)
        if (uppercased(m.name) == wanted) return m.key;
    for (const auto& m : known) {
        const std::string name = uppercased(m.name);
        if (name.find(wanted) != std::string::npos || wanted.find(name) != std::string::npos) return m.key;
    }
    return std::nullopt;
}

void DDCVolume::setVolume(const std::string& displayUUID, float volume) {
    // Not a number says nothing about the wanted volume: the monitor keeps the one it has.
    if (std::isnan(volume)) return;
    queue_.async([this, key = displayUUID, v = std::clamp(volume, 0.0f, 1.0f)] {
        // Two steps: the hop to the queue makes touching jobs_ allowed, and enqueue then waits
        // until earlier jobs are done.
        enqueue([this, key, v](Done done) { setVolumeJob(key, v, std::move(done)); });
    });
}

void DDCVolume::readVolume(const std::string& displayUUID, std::function<void(std::optional<float>)> completion) {
    queue_.async([this, key = displayUUID, completion = std::move(completion)] {
        enqueue([this, key, completion](Done done) {
            const auto found = monitor(key);
            if (!found) {
                completion(std::nullopt);
                done();
                return;
            }
            readAttempts(*found, false, 0, [completion, done](Reading reading) {
                // The maximum can't be zero here, as parseVCPReply refuses such a reply; 50 of 100
                // gives 0.5.
                completion(reading ? std::optional(static_cast<float>(reading->current) / reading->maximum)
                                   : std::nullopt);
                done();
            });
        });
    });
}

void DDCVolume::forgetMonitors() {
    std::lock_guard lock(lock_);
    monitors_.reset();
    lastSearch_.reset();
}

// --- The queue's work ---------------------------------------------------------------------------------

void DDCVolume::enqueue(Job job) {
    jobs_.push_back(std::move(job));
    // If a job is running, its Done will reach the new one.
    if (!jobRunning_) runNextJob();
}

void DDCVolume::runNextJob() {
    if (jobs_.empty()) {
        jobRunning_ = false;
        return;
    }
    jobRunning_ = true;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // A job must call Done exactly once: without it the jobs behind it never start, and a second
    // call would let two jobs overlap. Done posts to the queue instead of calling directly, so
    // jobs that finish at once don't nest on the stack.
    job([this] { queue_.async([this] { runNextJob(); }); });
}

void DDCVolume::after(Duration delay, Task then) { queue_.asyncAfter(delay, std::move(then)); }

// The delay passes outside any job, so other monitors' jobs can run in it. A job that calls
// after() instead keeps its turn while it waits.
void DDCVolume::scheduleJob(Duration delay, Job job) {
    after(delay, [this, job = std::move(job)] { enqueue(job); });
}

void DDCVolume::setVolumeJob(const std::string& key, float volume, Done done) {
    // drain uses up the pending value, while lastWanted_ stays for heal to write again.
    pending_[key] = volume;
    lastWanted_[key] = volume;
    // A running write loop writes this newest value.
    if (inFlight_.contains(key)) {
        done();
        return;
    }
    inFlight_.insert(key);
    drain(key, std::move(done));
}

void DDCVolume::drain(const std::string& key, Done done) {
    const auto next = pending_.find(key);
    // Nothing new came since the last write: the loop ends, and the check follows as a job of its
    // own.
    if (next == pending_.end()) {
        inFlight_.erase(key);
        scheduleJob(verifyDelay, [this, key](Done d) { verify(key, std::move(d)); });
        done();
        return;
    }
    const float volume = next->second;
    // Taken out before the write, so an entry found on the next pass is a newer value. If 0.2, 0.3
    // and 0.4 arrive within one interval, only 0.4 is written.
    pending_.erase(next);
    const auto again = [this, key, done] {
        scheduleJob(writeInterval, [this, key](Done d) { drain(key, std::move(d)); });
        done();
    };
    const auto found = monitor(key);
    // The value is dropped, but the loop goes on to its end, where verify finds the monitor
    // missing and calls heal.
    if (!found) {
        again();
        return;
    }
    maximum(key, *found, [found = *found, volume, again](std::optional<int> max) {
        // A volume of 0.33 on a maximum of 80 gives 26.4 and is sent as 26.
        const long raw = std::lround(static_cast<float>(max.value_or(fallbackMaximum)) * volume);
        // Not acknowledged by the display: the verification reads it back.
        DDCNative::write(found, speakerVolume, static_cast<int>(raw));
        again();
    });
}

void DDCVolume::verify(const std::string& key, Done done) {
    const auto found = monitor(key);
    if (!found) {
        heal(key, std::move(done));
        return;
    }
    readAttempts(*found, false, 0, [this, key, found = *found, done](Reading first) {
        if (!first) {
            heal(key, done);
            return;
        }
        // The monitor answered, so a later silence may start a fresh search.
        healing_.erase(key);
        // The second reading pauses first, to give a value still changing time to show it. If the
        // two differ or the second fails, nothing is reported.
        readAttempts(found, true, 0, [this, key, first, done](Reading second) {
            // Two readings that agree: the monitor has settled on the value.
            if (second && *second == *first)
                reportMeasured(key, static_cast<float>(first->current) / first->maximum);
            done();
        });
    });
}

void DDCVolume::heal(const std::string& key, Done done) {
    // The mark means a search and rewrite were already tried since the last answer, so this
    // silence is final. Clearing it lets a later volume change start over.
    if (healing_.contains(key)) {
        healing_.erase(key);
        FWLog::info(hw, fmt::format("DDC: {} antwortet auch nach Neusuche nicht", key));
        reportUnreachable(key);
        done();
        return;
    }
    healing_.insert(key);
    FWLog::info(hw, fmt::format("DDC: {} antwortet nicht — suche neu und schreibe erneut", key));
    DDCEnvironment environment;
    {
        std::lock_guard lock(lock_);
        // Copied so that the search below runs without the lock.
        environment = environment_;
    }
    auto found = DDCNative::monitors(environment);
    {
        std::lock_guard lock(lock_);
        // An empty result is stored as none, so displayUUID will search again once the interval
        // has passed.
        monitors_ = found.empty() ? std::nullopt : std::optional(std::move(found));
        lastSearch_ = Clock::now();
    }
    // The monitor now found may have another scale, so its maximum is read afresh.
    maxima_.erase(key);
    const auto wanted = lastWanted_.find(key);
    // With a wanted volume and no loop running, write it again; drain leads back to verify.
    // Otherwise only the reading is repeated.
    if (wanted != lastWanted_.end() && !inFlight_.contains(key)) {
        pending_[key] = wanted->second;
        inFlight_.insert(key);
        drain(key, std::move(done));
    } else {
        verify(key, std::move(done));
    }
}

// --- Reading ------------------------------------------------------------------------------------------

void DDCVolume::readVCP(const DDCNative::Monitor& monitor, std::function<void(Reading)> then) {
    if (!DDCNative::requestVCP(monitor, speakerVolume)) {
        then(std::nullopt);
        return;
    }
    // The wait belongs to the running job, so no other transfer can come between request and
    // reply.
    after(DDCNative::replyDelay, [monitor, then = std::move(then)] {
        then(DDCNative::readVCPReply(monitor, speakerVolume));
    });
}

void DDCVolume::readAttempts(const DDCNative::Monitor& monitor, bool pauseFirst, int attempt,
                             std::function<void(Reading)> then) {
    const auto read = [this, monitor, pauseFirst, attempt, then] {
        readVCP(monitor, [this, monitor, pauseFirst, attempt, then](Reading reading) {
            // Attempts count 0, 1, 2. A monitor that takes each request but never answers costs
            // about 50 + 120 + 50 + 120 + 50 = 390 ms, plus 120 ms with pauseFirst.
            if (reading || attempt + 1 == readAttemptsPerReading)
                then(reading);
            else
                readAttempts(monitor, pauseFirst, attempt + 1, then);
        });
    };
    if (attempt > 0 || pauseFirst)
        after(retryPause, read);
    else
        read();
}

void DDCVolume::maximum(const std::string& key, const DDCNative::Monitor& monitor,
                        std::function<void(std::optional<int>)> then) {
    if (const auto cached = maxima_.find(key); cached != maxima_.end()) {
        then(cached->second);
        return;
    }
    readAttempts(monitor, false, 0, [this, key, then](Reading reading) {
        if (!reading) {
            then(std::nullopt);
            return;
        }
        // Only a successful reading is kept; after a failure the next write asks again.
        maxima_[key] = reading->maximum;
        then(reading->maximum);
    });
}

std::optional<DDCNative::Monitor> DDCVolume::monitor(const std::string& key) const {
    std::lock_guard lock(lock_);
    if (!monitors_) return std::nullopt;
    // Returns a copy whose shared pointer keeps the bus alive, even if forgetMonitors clears the
    // list during a job.
    for (const auto& m : *monitors_)
        if (m.key == key) return m;
    return std::nullopt;
}

}  // namespace fw
