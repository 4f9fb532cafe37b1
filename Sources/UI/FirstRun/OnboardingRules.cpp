// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/FirstRun/OnboardingRules.hpp"

#include <cmath>

#include "Foundation/Localization.hpp"

namespace fw::Onboarding {
namespace {

using Mic = MicrophonePermission::Status;
using SystemAudio = SystemAudioPermission::Status;
using Driver = DriverStatus::State;

// Decides what the first-run cards say and offer, and where they lie in the stack, from nothing
// but the state and position passed in. content() picks the builder of a card; permission(),
// network() and driver() fill in the texts and the action and end in finished(), which sets the
// forward title and takes the action away from a card that is done. place() gives the resting
// places for a whole front index, and placeBetween() blends two of them during a slide.
CardContent finished(CardContent content) {
    content.forwardTitle = localized(content.done ? "Weiter" : "Später — weiter");
    if (content.done) {
        content.actionTitle.clear();
        content.action = Action::none;
    }
    return content;
}

// On Linux the sound server hands out the microphones and other programs' sound without asking the
// user, so the permission cards say what the program found instead of promising a system dialog.
struct PermissionCard {
    const char* symbol;
    const char* title;
    const char* denied;
    const char* granted;
    const char* asking;
    // check goes with the denied text and request with the asking text; the granted text has no
    // action.
    Action check;
    Action request;
};

constexpr PermissionCard microphoneCard{
    "mic", "Mikrofon — ohne geht es nicht",
    "Der Zugriff ist aktuell abgelehnt, damit bleiben alle Eingänge stumm. Läuft das Audiosystem (PipeWire) in "
    "deiner Sitzung? Danach hier erneut prüfen oder oben auf ↻ tippen.",
    "Das Audiosystem gibt Ferrowave den Ton von Mikrofon und Audio-Interface ohne eigene Nachfrage — hier ist "
    "nichts zu tun. Ohne diesen Zugang bekäme Ferrowave von jedem Eingang nur Stille geliefert.",
    "Ferrowave bekommt den Ton von Mikrofon und Audio-Interface vom Audiosystem. Ohne diesen Zugang liefert jeder "
    "Eingang nur Stille — Filter, Mischung und Weiterleitung laufen dann ins Leere. Ein Klick fragt den Zugang an.",
    Action::checkMicrophone, Action::requestMicrophone};

constexpr PermissionCard systemAudioCard{
    "rectangle.inset.filled.badge.record", "Ton aus anderen Programmen",
    "Aktuell abgelehnt — Programm-Ton bleibt dadurch stumm. Läuft das Audiosystem (PipeWire) in deiner Sitzung? "
    "Danach hier erneut prüfen.",
    "Nur nötig, wenn du Ton aus anderen Programmen abgreifen willst — Browser, Spiele, Discord. Das Audiosystem "
    "erlaubt das ohne eigene Freigabe — hier ist nichts zu tun.",
    "Nur nötig, wenn du Ton aus anderen Programmen abgreifen willst — Browser, Spiele, Discord. Fürs Mikrofon "
    "brauchst du das nicht. Ein Klick fragt den Zugang an; bis dahin bleiben App-Quellen stumm.",
    Action::checkSystemAudio, Action::requestSystemAudio};

// Denied is tested before granted; when neither holds, the state is still open and the card offers
// the request.
CardContent permission(const PermissionCard& card, bool denied, bool granted) {
    CardContent c{card.symbol, localized(card.title), {}, granted};
    if (denied) {
        c.text = localized(card.denied);
        c.actionTitle = localized("Erneut prüfen");
        // OnboardingView::run() answers this action by reading the status again, without a
        // request.
        c.action = card.check;
    } else if (granted) {
        c.text = localized(card.granted);
    } else {
        c.text = localized(card.asking);
        c.actionTitle = localized("Zugriff erlauben");
        c.action = card.request;
    }
    return finished(std::move(c));
}

// The card counts as done once the search was started, whether or not it finds a receiver;
// finished() then removes the button set here.
CardContent network(bool requested) {
    CardContent c{"wifi", localized("Lokales Netzwerk"),
                  localized("Ferrowave kann Ton direkt an AirPlay-Lautsprecher schicken — Sonos, Apple TV, Fire TV. Um "
                            "sie zu finden, fragt es per Avahi (Bonjour) in deinem Netz, wer da ist; mehr nicht. Es "
                            "verlässt nichts dein Heimnetz, und ohne diese Suche bleibt die AirPlay-Liste im „+“-Menü "
                            "einfach leer."),
                  requested, localized("Suche starten"), Action::startDiscovery};
    return finished(std::move(c));
}

CardContent driver(Driver state) {
    CardContent c{"waveform.circle", localized("Audiotreiber"),
                  localized("Das Herz der virtuellen Geräte — einmal installieren, ganz ohne Administratorrechte: er "
                            "gehört deinem Benutzerkonto."),
                  state == Driver::running};
    if (state == Driver::installedNotLoaded) {
        c.actionTitle = localized("Neu starten");
        c.action = Action::restartAudioService;
    } else {
        // A running driver comes through here too, but it is done, so finished() clears this
        // action again.
        c.actionTitle = localized("Installieren");
        c.action = Action::installDriver;
    }
    return finished(std::move(c));
}

}  // namespace

CardContent content(Card card, const Status& status) {
    switch (card) {
        case Card::microphone:
            return permission(microphoneCard, status.microphone == Mic::denied, status.microphone == Mic::authorized);
        case Card::systemAudio:
            return permission(systemAudioCard, status.systemAudio == SystemAudio::denied,
                              status.systemAudio == SystemAudio::authorized);
        case Card::network: return network(status.networkRequested);
        case Card::driver: return driver(status.driver);
        // The closing card gets empty content, because OnboardingCard brings its own texts for it.
        case Card::finish: break;
    }
    return {};
}

// For the front card 1, card 2 lies at scale 0.95, offset -16 and opacity 0.33, and card 3 at 0.9,
// -32 and 0.21; cards 0 and 4 are hidden.
StackPlace place(int position, int index) {
    const int behind = position - index;
    if (behind < 0 || behind > 2) return {};
    if (behind == 0) return {true, 1, 0, 1, true};
    return {true, 1 - 0.05 * behind, -16.0 * behind, 0.45 - 0.12 * behind, false};
}

// For index 1.25 the blend goes a quarter of the way from front card 1 to front card 2. Card 2
// moves from scale 0.95, offset -16 and opacity 0.33 towards 1, 0 and 1, which gives 0.9625, -12
// and 0.4975. Card 1 has no place behind front card 2, so it stays where it is and fades to 0.75.
StackPlace placeBetween(int position, double index) {
    const int lower = static_cast<int>(std::floor(index));
    const double t = index - lower;
    StackPlace from = place(position, lower);
    // On a whole index the resting place is returned as it is, the only result here that can take
    // input.
    if (t <= 0) return from;
    StackPlace to = place(position, lower + 1);
    if (!from.shown && !to.shown) return {};
    // A hidden place holds just the defaults, scale 1 and offset 0. The hidden end therefore
    // borrows both from the shown one and differs in opacity alone; otherwise a card coming in at
    // the back would start at full size.
    if (!from.shown) from = {true, to.scale, to.offsetY, 0, false};
    if (!to.shown) to = {true, from.scale, from.offsetY, 0, false};
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return {true, mix(from.scale, to.scale), mix(from.offsetY, to.offsetY), mix(from.opacity, to.opacity), false};
}

// The index counts from 0, so the last card, 4, gives "5/5".
std::string counter(int index) { return std::to_string(index + 1) + "/" + std::to_string(cardCount); }

}  // namespace fw::Onboarding
