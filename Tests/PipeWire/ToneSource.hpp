// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <string>

namespace fw::test {

/// Plays a steady stereo sine into a node of the test session, as an independent client of the daemon:
/// a playback stream generating the tone on its own real-time thread, linked by hand into `target`'s
/// input ports (the session manager links playback streams to sinks only).
class ToneSource {
public:
    ToneSource(std::string target, double frequency, float amplitude);
    ~ToneSource();
    ToneSource(const ToneSource&) = delete;
    ToneSource& operator=(const ToneSource&) = delete;

    /// Whether the tone is linked into its target.
    bool isLinked() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace fw::test
