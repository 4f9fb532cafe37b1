// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Hotkeys/DeferredHotkeyBackend.hpp"

#include <vector>

namespace fw {

// Stands in for a hotkey back end that is chosen later. Until settle() receives one, registrations
// collect in held_ under references numbered here, and events_ and committed_ remember the handler
// and that a commit was asked for. settle() then replays handler, registrations and commit in that
// order, and later calls go straight to chosen_. Each caller's reference stays the same
// throughout, as the chosen back end's own one is kept beside it in `inner`.
DeferredHotkeyBackend::DeferredHotkeyBackend() : self_(std::make_shared<DeferredHotkeyBackend*>(this)) {}

DeferredHotkeyBackend::~DeferredHotkeyBackend() = default;

DeferredHotkeyBackend::Settle DeferredHotkeyBackend::settler() {
    // Only a weak pointer is captured: self_ dies with this object, so a late answer finds nothing
    // to lock and drops `chosen`.
    return [weak = std::weak_ptr(self_)](std::unique_ptr<HotkeyBackend> chosen) {
        if (const auto self = weak.lock()) (*self)->settle(std::move(chosen));
    };
}

void DeferredHotkeyBackend::settle(std::unique_ptr<HotkeyBackend> chosen) {
    // Only the first non-null choice counts; a later one is destroyed on return.
    if (chosen_ || !chosen) return;
    chosen_ = std::move(chosen);
    installIfNeeded();
    // Refusals are collected first and reported after the loop, so a callback that registers or
    // unregisters cannot disturb the iteration over held_.
    std::vector<std::uint32_t> refused;
    for (auto it = held_.begin(); it != held_.end();) {
        it->second.inner = chosen_->registerHotkey(it->second.registration);
        if (it->second.inner) {
            ++it;
            continue;
        }
        refused.push_back(it->second.registration.number);
        it = held_.erase(it);
    }
    if (committed_) chosen_->commit();
    if (events_ && events_->refused)
        for (const std::uint32_t number : refused) events_->refused(number);
}

void DeferredHotkeyBackend::installIfNeeded() {
    if (installed_ || !chosen_ || !events_) return;
    // Passes a copy: events_ is still needed for a retry and for settle()'s refusals.
    installed_ = chosen_->installHandler(*events_);
}

std::string DeferredHotkeyBackend::name() const { return chosen_ ? chosen_->name() : "Desktop-Portal (angefragt)"; }

bool DeferredHotkeyBackend::installHandler(Events events) {
    events_ = std::move(events);
    installed_ = false;
    installIfNeeded();
    // Until the choice is made the handler is kept for it; a refusal then is retried at the next commit.
    return !chosen_ || installed_;
}

std::optional<HotkeyBackend::Reference> DeferredHotkeyBackend::registerHotkey(const Registration& registration) {
    Held held{registration, std::nullopt};
    if (chosen_) {
        held.inner = chosen_->registerHotkey(registration);
        if (!held.inner) return std::nullopt;
    }
    const Reference reference = nextReference_++;
    held_.emplace(reference, std::move(held));
    return reference;
}

void DeferredHotkeyBackend::unregisterHotkey(Reference reference) {
    const auto it = held_.find(reference);
    if (it == held_.end()) return;
    if (chosen_ && it->second.inner) chosen_->unregisterHotkey(*it->second.inner);
    held_.erase(it);
}

void DeferredHotkeyBackend::commit() {
    committed_ = true;
    if (!chosen_) return;
    installIfNeeded();
    chosen_->commit();
}

bool DeferredHotkeyBackend::isKeyDown(std::uint32_t keyCode) { return chosen_ ? chosen_->isKeyDown(keyCode) : true; }

std::optional<std::uint32_t> DeferredHotkeyBackend::keyCodeOfScanCode(std::uint32_t scanCode) {
    return chosen_ ? chosen_->keyCodeOfScanCode(scanCode) : std::nullopt;
}

}  // namespace fw
