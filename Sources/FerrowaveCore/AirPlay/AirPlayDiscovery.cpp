// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlayDiscovery.hpp"

#include <algorithm>
#include <atomic>

#include "Foundation/DispatchQueue.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {

// Turns the browser's reports into a list of receivers with known addresses. Each report moves to
// the serial queue, where handle() starts a probe for a service that is new or announced anew and
// drops entries no longer reported. A probe's outcome comes back to the queue in probed(), which
// files the endpoint and notifies. The queue alone changes resolved_, under lock_ because
// endpoints() and endpoint() read it from other threads.
AirPlayDiscovery::AirPlayDiscovery(MakeBrowser makeBrowser)
    : makeBrowser_(std::move(makeBrowser)),
      queue_(std::make_unique<DispatchQueue>("design.kelvane.Ferrowave.airplay-discovery")) {}

// The browser goes first because its callback posts to queue_, which must still exist while a call
// can come.
AirPlayDiscovery::~AirPlayDiscovery() {
    browser_.reset();
    queue_.reset();
}

void AirPlayDiscovery::start() {
    {
        // Only the flag needs the lock: of two threads calling at once, one gets past it and makes
        // the browser.
        std::lock_guard lock(lock_);
        if (started_) return;
        started_ = true;
    }
    browser_ = makeBrowser_();
    browser_->start([this](std::vector<AirPlayBrowser::Result> results) {
        queue_->async([this, results = std::move(results)] { handle(results); });
    });
}

void AirPlayDiscovery::handle(const std::vector<AirPlayBrowser::Result>& results) {
    std::set<std::string> seen;
    for (const auto& result : results) seen.insert(result.name);
    for (const auto& result : results) {
        {
            std::lock_guard lock(lock_);
            const auto resolved = resolved_.find(result.name);
            // An unchanged announcement number means the address found earlier still stands. A
            // changed one leads to a new probe while the old entry stays listed.
            const bool current = resolved != resolved_.end() && resolved->second.announcement == result.announcement;
            if (current || pending_.contains(result.name)) continue;
        }
        const auto info = AirPlayDeviceInfo::fromBonjour(result.name, result.txt);
        if (!info) continue;
        {
            std::lock_guard lock(lock_);
            // Marked before the probe starts, so that the next report does not start a second one
            // for the same name.
            pending_.insert(result.name);
        }
        probe(result.name, *info, result.announcement);
    }
    bool removed = false;
    {
        std::lock_guard lock(lock_);
        removed =
            std::erase_if(resolved_, [&](const auto& entry) { return !seen.contains(entry.first); }) > 0;
    }
    if (removed) notify();
}

void AirPlayDiscovery::probe(const std::string& name, const AirPlayDeviceInfo& info, std::uint64_t announcement) {
    // The first of the answer and the time limit counts; the other finds the probe done.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto finish = [this, done, name, info, announcement](std::optional<std::string> host,
                                                         std::optional<std::uint16_t> port) {
        if (done->exchange(true)) return;
        queue_->async([this, name, info, announcement, host = std::move(host), port] {
            probed(name, info, announcement, host, port);
        });
    };
    queue_->asyncAfter(fromSeconds(probeTimeoutSeconds), [finish] { finish(std::nullopt, std::nullopt); });
    browser_->probe(name, finish);
}

void AirPlayDiscovery::probed(const std::string& name, const AirPlayDeviceInfo& info, std::uint64_t announcement,
                              const std::optional<std::string>& host, std::optional<std::uint16_t> port) {
    {
        std::lock_guard lock(lock_);
        // Erased after a failure too: a name left here would be skipped by handle() from then on.
        pending_.erase(name);
        if (host && port) resolved_[name] = Endpoint{info, *host, *port, announcement};
    }
    notify();
}

void AirPlayDiscovery::notify() {
    // Callers must have let go of lock_, since endpoints() takes it again and std::mutex is not
    // recursive.
    if (onChange) onChange(endpoints());
}

std::vector<AirPlayDiscovery::Endpoint> AirPlayDiscovery::endpoints() const {
    std::vector<Endpoint> list;
    {
        std::lock_guard lock(lock_);
        for (const auto& [name, endpoint] : resolved_) list.push_back(endpoint);
    }
    // Sorts the copy outside the lock. Names that compare equal keep the map's service name order,
    // so the list does not shuffle between calls.
    std::stable_sort(list.begin(), list.end(), [](const Endpoint& a, const Endpoint& b) {
        return localizedCaseInsensitiveCompare(a.info.name, b.info.name) < 0;
    });
    return list;
}

std::optional<AirPlayDiscovery::Endpoint> AirPlayDiscovery::endpoint(const std::string& deviceID) const {
    std::lock_guard lock(lock_);
    // The map is keyed by service name, so an id takes a scan; of two entries with one id, the
    // first by service name is returned.
    for (const auto& [name, endpoint] : resolved_)
        if (endpoint.info.deviceID == deviceID) return endpoint;
    return std::nullopt;
}

}  // namespace fw
