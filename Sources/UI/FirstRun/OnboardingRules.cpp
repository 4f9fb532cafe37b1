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
CardContent microphone(Mic status) {
    CardContent c{"mic", localized("Mikrofon — ohne geht es nicht"), {}, status == Mic::authorized};
    if (status == Mic::denied) {
        c.text = localized("Der Zugriff ist aktuell abgelehnt, damit bleiben alle Eingänge stumm. Läuft das Audiosystem "
                           "(PipeWire) in deiner Sitzung? Danach hier erneut prüfen oder oben auf ↻ tippen.");
        c.actionTitle = localized("Erneut prüfen");
        c.action = Action::checkMicrophone;
    } else if (c.done) {
        c.text = localized("Das Audiosystem gibt Ferrowave den Ton von Mikrofon und Audio-Interface ohne eigene "
                           "Nachfrage — hier ist nichts zu tun. Ohne diesen Zugang bekäme Ferrowave von jedem Eingang "
                           "nur Stille geliefert.");
    } else {
        c.text = localized("Ferrowave bekommt den Ton von Mikrofon und Audio-Interface vom Audiosystem. Ohne diesen "
                           "Zugang liefert jeder Eingang nur Stille — Filter, Mischung und Weiterleitung laufen dann "
                           "ins Leere. Ein Klick fragt den Zugang an.");
        c.actionTitle = localized("Zugriff erlauben");
        c.action = Action::requestMicrophone;
    }
    return finished(std::move(c));
}

CardContent systemAudio(SystemAudio status) {
    CardContent c{"rectangle.inset.filled.badge.record", localized("Ton aus anderen Programmen"), {},
                  status == SystemAudio::authorized};
    if (status == SystemAudio::denied) {
        c.text = localized("Aktuell abgelehnt — Programm-Ton bleibt dadurch stumm. Läuft das Audiosystem (PipeWire) in "
                           "deiner Sitzung? Danach hier erneut prüfen.");
        c.actionTitle = localized("Erneut prüfen");
        c.action = Action::checkSystemAudio;
    } else if (c.done) {
        c.text = localized("Nur nötig, wenn du Ton aus anderen Programmen abgreifen willst — Browser, Spiele, Discord. "
                           "Das Audiosystem erlaubt das ohne eigene Freigabe — hier ist nichts zu tun.");
    } else {
        c.text = localized("Nur nötig, wenn du Ton aus anderen Programmen abgreifen willst — Browser, Spiele, Discord. "
                           "Fürs Mikrofon brauchst du das nicht. Ein Klick fragt den Zugang an; bis dahin bleiben "
                           "App-Quellen stumm.");
        c.actionTitle = localized("Zugriff erlauben");
        c.action = Action::requestSystemAudio;
    }
    return finished(std::move(c));
}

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
        c.actionTitle = localized("Installieren");
        c.action = Action::installDriver;
    }
    return finished(std::move(c));
}

}  // namespace

CardContent content(Card card, const Status& status) {
    switch (card) {
        case Card::microphone: return microphone(status.microphone);
        case Card::systemAudio: return systemAudio(status.systemAudio);
        case Card::network: return network(status.networkRequested);
        case Card::driver: return driver(status.driver);
        case Card::finish: break;
    }
    return {};
}

StackPlace place(int position, int index) {
    const int behind = position - index;
    if (behind < 0 || behind > 2) return {};
    if (behind == 0) return {true, 1, 0, 1, true};
    return {true, 1 - 0.05 * behind, -16.0 * behind, 0.45 - 0.12 * behind, false};
}

StackPlace placeBetween(int position, double index) {
    const int lower = static_cast<int>(std::floor(index));
    const double t = index - lower;
    StackPlace from = place(position, lower);
    if (t <= 0) return from;
    StackPlace to = place(position, lower + 1);
    if (!from.shown && !to.shown) return {};
    if (!from.shown) from = {true, to.scale, to.offsetY, 0, false};
    if (!to.shown) to = {true, from.scale, from.offsetY, 0, false};
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return {true, mix(from.scale, to.scale), mix(from.offsetY, to.offsetY), mix(from.opacity, to.opacity), false};
}

std::string counter(int index) { return std::to_string(index + 1) + "/" + std::to_string(cardCount); }

}  // namespace fw::Onboarding
