// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/AudioComponentManager.hpp"

#include "AudioUnits/DeferredComponents.hpp"

#include <algorithm>
#include <utility>

namespace fw {
namespace {

// Keeps the catalogue of components and answers queries on it. Providers queued with
// addDeferredComponentProvider wait until the next components() or find() call, which runs them
// before it reads the entries, so what they register shows up in that same lookup. One mutex
// guards the provider list and another the entries; a provider that registers components takes the
// second while the first is held. Lookups hand out copies, which outlive the removal of an entry.
bool sameComponent(const AudioComponentDescription& a, const AudioComponentDescription& b) {
    return a.componentType == b.componentType && a.componentSubType == b.componentSubType &&
           a.componentManufacturer == b.componentManufacturer;
}

// Held while providers run, so that a lookup racing the first scan sees its result. This and the lists
// below are never destroyed: a scan may still run on its queue when the program exits.
std::mutex& providersMutex() {
    static auto& mutex = *new std::mutex;
    return mutex;
}

std::vector<std::function<void()>>& providers() {
    static auto& list = *new std::vector<std::function<void()>>;
    return list;
}

void runDeferredProviders() {
    std::lock_guard lock(providersMutex());
    // Emptying the list first makes each provider run once. The mutex is not recursive, so a
    // provider must not add providers or look components up; registering is possible, as that
    // takes only the manager's own mutex.
    const auto due = std::exchange(providers(), {});
    for (const auto& provider : due) provider();
}

}  // namespace

void addDeferredComponentProvider(std::function<void()> provider) {
    std::lock_guard lock(providersMutex());
    providers().push_back(std::move(provider));
}

AudioComponentManager& AudioComponentManager::shared() {
    static auto& instance = *new AudioComponentManager;
    return instance;
}

std::vector<AudioComponent> AudioComponentManager::components(const AudioComponentDescription& query) const {
    // Must come before mutex_ is locked, since a provider that registers a component locks it too.
    runDeferredProviders();
    std::lock_guard lock(mutex_);
    std::vector<AudioComponent> result;
    for (const Entry& entry : entries_) {
        const AudioComponentDescription& own = entry.registration.component.audioComponentDescription;
        bool listed = query.matches(own);
        // For a component of type "aufx" also listed under "aumf", a query for "aumf" fails on its
        // own type and matches on the copy. Stopping at the first match lists it once.
        for (std::uint32_t type : entry.alsoListedUnder) {
            if (listed) break;
            AudioComponentDescription asListed = own;
            asListed.componentType = type;
            listed = query.matches(asListed);
        }
        if (listed) result.push_back(entry.registration.component);
    }
    return result;
}

std::optional<AudioComponentManager::Registration> AudioComponentManager::find(
    const AudioComponentDescription& query) const {
    runDeferredProviders();
    std::lock_guard lock(mutex_);
    // Further catalogue types do not count here, so a component listed under one may not be found
    // by it.
    for (const Entry& entry : entries_)
        if (query.matches(entry.registration.component.audioComponentDescription)) return entry.registration;
    return std::nullopt;
}

bool AudioComponentManager::registerComponent(const AudioComponentDescription& description,
                                              const std::string& name, std::uint32_t version, Factory factory,
                                              std::vector<std::uint32_t> alsoListedUnder,
                                              AudioComponentDetails details) {
    AudioComponent component{description, name, fourCCString(description.componentManufacturer), version,
                             std::move(details)};
    // The first ": " splits the name: "Maker: Delay: Long" gives the maker "Maker" and the effect
    // "Delay: Long".
    if (const auto colon = name.find(": "); colon != std::string::npos) {
        component.manufacturerName = name.substr(0, colon);
        component.name = name.substr(colon + 2);
    }
    std::lock_guard lock(mutex_);
    // Checked under the same lock as the insertion, so two threads cannot both add one component.
    // Flags play no part.
    const bool known = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return sameComponent(e.registration.component.audioComponentDescription, description);
    });
    if (known) return false;
    entries_.push_back(Entry{{std::move(component), std::move(factory)}, std::move(alsoListedUnder)});
    return true;
}

void AudioComponentManager::unregisterComponent(const AudioComponentDescription& description) {
    std::lock_guard lock(mutex_);
    // Without a matching entry this changes nothing.
    std::erase_if(entries_, [&](const Entry& e) {
        return sameComponent(e.registration.component.audioComponentDescription, description);
    });
}

}  // namespace fw
