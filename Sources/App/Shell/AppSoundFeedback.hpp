// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// The short sounds that confirm a gesture: a cable plugged in or pulled, a volume moved. Stores take
/// it by reference, so tests hand them a recording one.
class AppSoundFeedback {
public:
    enum class Event { cableConnected, cableDisconnected, volumeChanged };

    /// The program's feedback sounds, played on the default output (FeedbackSounds). Thread: main queue.
    static AppSoundFeedback& shared();

    virtual ~AppSoundFeedback() = default;

    /// Plays the event's sound; no result, never fails. Thread: main queue.
    virtual void play(Event event) = 0;
};

}  // namespace fw
