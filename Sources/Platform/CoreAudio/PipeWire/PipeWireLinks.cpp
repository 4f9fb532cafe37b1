// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/PipeWire/PipeWireLinks.hpp"

#include <pipewire/pipewire.h>

#include <algorithm>
#include <utility>

namespace fw {

struct PipeWireLinks::LinkProxy {
    pw_proxy* proxy = nullptr;
    spa_hook hook{};
    /// Its id in the graph once the server has made it, else 0.
    std::uint32_t global = 0;
    bool refused = false;
    bool gone = false;
    bool feedback = false;

    ~LinkProxy() {
        spa_hook_remove(&hook);
        pw_proxy_destroy(proxy);
    }
};

namespace {

const pw_proxy_events kLinkEvents = [] {
    pw_proxy_events events{};
    events.version = PW_VERSION_PROXY_EVENTS;
    events.bound = [](void* data, std::uint32_t global) { static_cast<PipeWireLinks::LinkProxy*>(data)->global = global; };
    events.removed = [](void* data) { static_cast<PipeWireLinks::LinkProxy*>(data)->gone = true; };
    events.error = [](void* data, int, int, const char*) { static_cast<PipeWireLinks::LinkProxy*>(data)->refused = true; };
    return events;
}();

}  // namespace

PipeWireLinks::PipeWireLinks(PipeWireGraph& graph, bool passive) : graph_(graph), passive_(passive) {}

PipeWireLinks::~PipeWireLinks() { clear(); }

void PipeWireLinks::clear() {
    graph_.checkThread("PipeWireLinks::clear");
    links_.clear();
    refused_.clear();
}

void PipeWireLinks::keepOnlyFrom(std::uint32_t node) {
    graph_.checkThread("PipeWireLinks::keepOnlyFrom");
    std::erase_if(links_, [&](const auto& entry) {
        const PipeWireGraph::Port* output = graph_.port(entry.first.first);
        return !output || output->node != node;
    });
    refused_.clear();
}

bool PipeWireLinks::lose(std::uint32_t globalID) {
    graph_.checkThread("PipeWireLinks::lose");
    for (auto& [key, link] : links_)
        if (link->global == globalID && globalID != 0) {
            link->gone = true;
            return true;
        }
    return false;
}

bool PipeWireLinks::lostAny() const {
    return std::any_of(links_.begin(), links_.end(), [](const auto& entry) { return entry.second->gone; });
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> PipeWireLinks::takeRemade() { return std::exchange(remade_, {}); }

void PipeWireLinks::set(const std::vector<Ends>& wantedEnds, const std::set<std::uint32_t>& feedbackFrom) {
    graph_.checkThread("PipeWireLinks::set");
    std::map<std::pair<std::uint32_t, std::uint32_t>, Ends> wanted;
    for (const Ends& ends : wantedEnds)
        if (ends.first && ends.second) wanted[{ends.first->id, ends.second->id}] = ends;

    // Links no longer wanted, or that the server removed or refused, go; one that is to deliver a cycle
    // later now, or no longer, is made anew.
    std::set<std::pair<std::uint32_t, std::uint32_t>> lost;
    for (auto it = links_.begin(); it != links_.end();) {
        if (it->second->refused) refused_.insert(it->first);
        if (it->second->gone && !it->second->refused) lost.insert(it->first);
        const auto want = wanted.find(it->first);
        if (want == wanted.end() || it->second->refused || it->second->gone ||
            it->second->feedback != feedbackFrom.contains(want->second.first->node))
            it = links_.erase(it);
        else
            ++it;
    }
    std::erase_if(refused_, [&](const auto& key) { return !wanted.count(key); });
    // The server makes a link a feedback link when it closes a circle as it is made: the links meant to
    // deliver a cycle late are made after all others, so that they, and not another link of the circle,
    // close it.
    for (const bool late : {false, true})
        for (const auto& [key, ends] : wanted) {
            if (feedbackFrom.contains(ends.first->node) != late || links_.count(key) || refused_.count(key)) continue;
            pw_proxy* proxy = graph_.createLink(*ends.first, *ends.second, passive_, late);
            if (!proxy) continue;
            auto link = std::make_unique<LinkProxy>();
            link->proxy = proxy;
            link->feedback = late;
            pw_proxy_add_listener(proxy, &link->hook, &kLinkEvents, link.get());
            links_[key] = std::move(link);
            if (lost.contains(key)) remade_.push_back(key);
        }
}

}  // namespace fw
