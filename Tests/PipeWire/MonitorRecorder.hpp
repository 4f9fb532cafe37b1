// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fw::test {

/// Records what a node of the test session plays, as an independent client of the daemon: a capture
/// stream on a sink's monitor (or on a source), at 48 kHz, float. What the tests measure at a speaker
/// never passes through the code under test.
class MonitorRecorder {
public:
    /// Starts recording node `target`; `channels` is how many of its channels to keep. Room for `span` of
    /// sound is made at once: a recording that outgrows it is copied on the real-time thread, which can
    /// make the recorder itself miss a cycle.
    MonitorRecorder(std::string target, std::uint32_t channels, bool isSink = true,
                    std::chrono::seconds span = std::chrono::seconds(30));
    /// A recorder of a sink's two monitor channels that links itself with the session's own tool, as the
    /// session manager would: for when it cannot (it is not running, or sets its devices up anew).
    static std::unique_ptr<MonitorRecorder> linkedByHand(const std::string& sink);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    /// Frames recorded so far.
    std::size_t frames() const;
    /// Frames of the last cycle recorded: the graph's quantum.
    std::size_t cycleFrames() const;
    /// The last `frames` frames of `channel` (fewer when fewer were recorded).
    std::vector<float> last(std::uint32_t channel, std::size_t frames) const;
    /// Root mean square of last().
    float level(std::uint32_t channel, std::size_t frames = 24000) const;
    /// toneShare() of last().
    double toneShare(std::uint32_t channel, double frequency, std::size_t frames = 24000) const;

    struct Impl;

private:
    MonitorRecorder() = default;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fw::test
