// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/DriverStatusBadge.hpp"

#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

// Turns the driver's state into what a badge shows, and a click into the step that state calls
// for. refresh copies the state from install_ into state_ and fires changed when it differs; a
// timer repeats this between appeared and disappeared. performAction picks a confirmation by
// state_, a yes sets the busy flag and starts the step, and finished clears the flag and has the
// state read again after a delay. Alert answers and delayed steps reach the badge through a weak
// copy of self_.
DriverStatusBadge::DriverStatusBadge(DriverInstall& install, std::shared_ptr<DriverInstall::Devices> devices,
                                     ModalAlerts& alerts, std::function<bool()> hasVisibleWindow)
    : install_(install),
      devices_(std::move(devices)),
      alerts_(alerts),
      hasVisibleWindow_(std::move(hasVisibleWindow)) {}

DriverStatusBadge::Color DriverStatusBadge::color(DriverState state) {
    switch (state) {
        case DriverState::running: return Color::fwRun;
        case DriverState::outdated:
        case DriverState::installedNotLoaded: return Color::fwWarn;
        case DriverState::missing: return Color::fwAlert;
    }
    // Reached only if state holds a value outside the enumerators; it then counts as an alert,
    // like a missing driver, while label and helpText answer with an empty string.
    return Color::fwAlert;
}

std::string DriverStatusBadge::label(DriverState state) {
    switch (state) {
        case DriverState::running: return localized("Treiber läuft");
        case DriverState::outdated: return localized("Treiber veraltet");
        case DriverState::installedNotLoaded: return localized("Treiber gestoppt");
        case DriverState::missing: return localized("Treiber fehlt");
    }
    return {};
}

std::string DriverStatusBadge::helpText(DriverState state) {
    switch (state) {
        case DriverState::running: return localized("Der Ferrowave-Audiotreiber läuft.");
        case DriverState::outdated:
            return localized(
                "Diese App-Version bringt einen neueren Treiber mit — Klick aktualisiert ihn.");
        case DriverState::installedNotLoaded:
            return localized("Treiber installiert, aber nicht geladen — Klick lädt ihn im Audiosystem.");
        case DriverState::missing:
            return localized("Audiotreiber nicht installiert — Klick installiert ihn.");
    }
    return {};
}

void DriverStatusBadge::appeared() {
    refresh();
    // Assigning poll_ replaces an earlier timer, so a second appearance does not leave two polls
    // running.
    poll_ = std::make_unique<RepeatingTimer>(DispatchQueue::main(), refreshInterval, [this] {
        if (hasVisibleWindow_()) refresh();
    });
}

void DriverStatusBadge::disappeared() { poll_.reset(); }

void DriverStatusBadge::refresh() {
    const DriverState decided = install_.currentState();
    // Without this test the poll would fire changed every 5 s even though nothing is new. state_
    // is set before the signal, so listeners read the new value.
    if (decided == state_) return;
    state_ = decided;
    changed();
}

void DriverStatusBadge::setBusy(bool busy) {
    busy_ = busy;
    changed();
}

void DriverStatusBadge::performAction() {
    if (!isEnabled()) return;
    // The alert and the install answer later; by then the badge may be gone.
    const auto whileAlive = [weak = std::weak_ptr(self_)](auto step) {
        // self_ owns only a pointer to the badge, so a successful lock shows that the badge still
        // exists but does not keep it alive. Steps wrapped here must therefore run on the queue
        // that also destroys the badge.
        return [weak, step = std::move(step)](auto&&... args) {
            if (const auto self = weak.lock()) step(**self, std::forward<decltype(args)>(args)...);
        };
    };
    const auto installing = whileAlive([](DriverStatusBadge& badge, bool confirmed) {
        if (!confirmed) return;
        // Set before the install starts: it blocks a second click, and finished can clear it even
        // if the install reports back before the call returns.
        badge.setBusy(true);
        // The completion takes its own weak reference, because the badge reference is good only
        // during this answer and the install may end after the badge is gone.
        badge.install_.installEmbeddedDriverAndRecover(badge.devices_, badge.alerts_,
                                                       [weak = std::weak_ptr(badge.self_)] {
                                                           if (const auto self = weak.lock()) (*self)->finished();
                                                       });
    });
    // The state at the click chooses the question. The poll goes on while the alert is open, but
    // the step that follows a yes stays the one the alert described.
    switch (state_) {
        case DriverState::running: return;
        case DriverState::outdated:
            confirm(alerts_, localized("Treiber aktualisieren?"),
                    localizedFormat("Ersetzt Treiber %s durch die mitgelieferte Version %s und lädt sie "
                                    "ins Audiosystem (die Ferrowave-Geräte sind dafür kurz weg).",
                                    DriverInstall::versionText(install_.installedVersion()),
                                    DriverInstall::versionText(install_.embeddedVersion())),
                    localized("Aktualisieren"), installing);
            break;
        case DriverState::installedNotLoaded:
            confirm(alerts_, localized("Treiber laden?"),
                    localized("Lädt den installierten Treiber ins Audiosystem — andere Programme spielen dabei weiter."),
                    localized("Laden"), whileAlive([](DriverStatusBadge& badge, bool confirmed) {
                        if (!confirmed) return;
                        badge.setBusy(true);
                        // This step takes no completion, so it counts as ended when the call
                        // returns; the delayed look in afterPrivileged covers the time the driver
                        // needs to load.
                        badge.install_.restartAudioService();
                        badge.finished();
                    }));
            break;
        case DriverState::missing:
            // With nothing to install there is nothing to confirm: the alert has the default
            // button alone, its answer is ignored and the busy flag stays untouched.
            if (!install_.embeddedDriverURL()) {
                alerts_.show({localized("Eingebetteter Treiber fehlt in dieser App-Version."), {}, {},
                              ModalAlert::Style::warning},
                             {});
                return;
            }
            // The message names the folder, not the driver itself: an installed path of
            // /a/b/driver would show as /a/b.
            confirm(alerts_, localized("Treiber installieren?"),
                    localizedFormat("Installiert den Ferrowave-Audiotreiber nach %s und lädt ihn ins "
                                    "Audiosystem (die Ferrowave-Geräte sind dafür kurz weg).",
                                    install_.installedDriverPath().parent_path().string()),
                    localized("Installieren"), installing);
            break;
    }
}

void DriverStatusBadge::finished() {
    setBusy(false);
    afterPrivileged();
}

// Looks again once the audio server has had time to load the driver; after an install this refresh
// of the patches comes in addition to the install's own at the same delay.
void DriverStatusBadge::afterPrivileged() {
    DispatchQueue::main().asyncAfter(afterPrivilegedDelay, [weak = std::weak_ptr(self_)] {
        const auto self = weak.lock();
        if (!self) return;
        DriverStatusBadge& badge = **self;
        // The state comes first, so listeners of changed hear of the new driver state before the
        // patches are refreshed; that refresh happens even if the state stayed the same.
        badge.refresh();
        badge.devices_->requestMicAndRefreshAll();
    });
}

}  // namespace fw
