// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "App/PatchRuntime/DriverStatus.hpp"
#include "FerrowaveCore/Devices/MicrophonePermission.hpp"
#include "FerrowaveCore/Devices/SystemAudioPermission.hpp"

/// What the first-run pager "Erste Schritte" shows: its five cards in order, what each says and offers
/// for the state the program finds, and how the cards lie stacked behind the front one.
/// Thread: main queue.
namespace fw::Onboarding {

enum class Card { microphone, systemAudio, network, driver, finish };
inline constexpr std::array<Card, 5> cards{Card::microphone, Card::systemAudio, Card::network, Card::driver,
                                           Card::finish};
inline constexpr int cardCount = static_cast<int>(cards.size());

/// What the program found when the pager came on screen or after an action of a card.
struct Status {
    MicrophonePermission::Status microphone = MicrophonePermission::Status::notDetermined;
    SystemAudioPermission::Status systemAudio = SystemAudioPermission::Status::unknown;
    DriverStatus::State driver = DriverStatus::State::missing;
    /// The search for AirPlay receivers was started from the pager.
    bool networkRequested = false;
};

/// What a card's action button does.
enum class Action { none, requestMicrophone, checkMicrophone, requestSystemAudio, checkSystemAudio, startDiscovery,
                    installDriver, restartAudioService };

struct CardContent {
    std::string icon;
    std::string title;
    std::string text;
    bool done = false;
    /// Empty once the card is done: then only the step forward is offered.
    std::string actionTitle;
    Action action = Action::none;
    /// "Weiter" once done, else "Später — weiter".
    std::string forwardTitle;
};

/// The content of one of the four cards before the closing one.
CardContent content(Card card, const Status& status);

/// Where a card lies in the stack for the front card `index`: passed cards and those more than two
/// behind are hidden; the ones behind peek out above it, smaller and fainter, and take no clicks.
struct StackPlace {
    bool shown = false;
    double scale = 1;
    double offsetY = 0;
    double opacity = 1;
    bool takesInput = false;
};
StackPlace place(int position, int index);
/// The same while the stack slides from one front card to the next (`index` between two whole
/// numbers): each card goes straight from the one place to the other, fading where it comes or goes.
StackPlace placeBetween(int position, double index);

/// "1/5".
std::string counter(int index);

}  // namespace fw::Onboarding
