// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Shell/FeedbackSounds.hpp"

#include "Foundation/Clock.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {

FeedbackSounds::FeedbackSounds(Output& output, UserDefaults& defaults, std::filesystem::path resources)
    : output_(output), defaults_(defaults), resources_(std::move(resources)) {}

void FeedbackSounds::play(Event event) {
    if (defaults_.boolValue(enabledKey) == false) return;  // absent means on
    const MonoTime now = Clock::now();
    const auto last = lastPlayedAt_.find(event);
    if (last != lastPlayedAt_.end() && now - last->second < FeedbackSound::recipe(event).minimumGap) return;
    // Recorded before the sound is made: one that cannot be made still keeps the gap.
    lastPlayedAt_[event] = now;

    auto& sound = sounds_[event];
    if (!sound) sound = makeSound(event);
    if (!sound) {
        sounds_.erase(event);
        return;
    }
    output_.play(event, sound);
}

std::shared_ptr<const FeedbackSound::Sound> FeedbackSounds::makeSound(Event event) const {
    const FeedbackSound::Recipe& recipe = FeedbackSound::recipe(event);
    if (!recipe.fileName.empty()) {
        // The sounds are short clicks and chimes; a larger file is not one of ours.
        if (auto bytes = FileIO::read(resources_ / recipe.fileName, std::size_t{16} << 20)) {
            if (auto sound = FeedbackSound::decodeWav(*bytes)) {
                sound->volume = FeedbackSound::fileVolume;
                return std::make_shared<const FeedbackSound::Sound>(std::move(*sound));
            }
        }
    }
    auto sound = FeedbackSound::decodeWav(FeedbackSound::synthesize(event));
    if (!sound) return nullptr;
    sound->volume = recipe.volume;
    return std::make_shared<const FeedbackSound::Sound>(std::move(*sound));
}

}  // namespace fw
