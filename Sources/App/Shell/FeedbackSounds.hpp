// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <map>
#include <memory>

#include "App/Shell/AppSoundFeedback.hpp"
#include "App/Shell/FeedbackSound.hpp"
#include "Foundation/Time.hpp"

namespace fw {

class UserDefaults;

/// The program's feedback sounds: each event's sound made once (the resource file of a cable event
/// when there is one, else its synthesised tones), played unless the user switched sounds off, and at
/// most once per the event's minimum gap so that a fader drag ticks instead of buzzing.
/// Thread: main queue.
class FeedbackSounds final : public AppSoundFeedback {
public:
    /// Where the sounds are heard. play() restarts the event's sound from its beginning if it is
    /// still playing; other events' sounds play on.
    class Output {
    public:
        virtual ~Output() = default;
        /// Thread: main queue; returns at once.
        virtual void play(Event event, std::shared_ptr<const FeedbackSound::Sound> sound) = 0;
    };

    static constexpr std::string_view enabledKey = "feedbackSoundsEnabled";

    /// `resources`: the folder looked in for the cable events' files.
    FeedbackSounds(Output& output, UserDefaults& defaults, std::filesystem::path resources);

    void play(Event event) override;

private:
    std::shared_ptr<const FeedbackSound::Sound> makeSound(Event event) const;

    Output& output_;
    UserDefaults& defaults_;
    std::filesystem::path resources_;
    std::map<Event, std::shared_ptr<const FeedbackSound::Sound>> sounds_;
    std::map<Event, MonoTime> lastPlayedAt_;
};

}  // namespace fw
