// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/AirPlay/AirPlayTargetsModel.hpp"

#include <algorithm>

#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

AirPlayTargetsModel& AirPlayTargetsModel::shared() {
    static AirPlayTargetsModel model(discovery());
    return model;
}

AirPlayDiscovery& AirPlayTargetsModel::discovery() {
    static AirPlayDiscovery instance;
    return instance;
}

AirPlayTargetsModel::AirPlayTargetsModel(AirPlayDiscovery& discovery) : discovery_(discovery) {}

void AirPlayTargetsModel::start() {
    if (started_) return;
    started_ = true;
    startedChanged();
    discovery_.onChange = [weak = std::weak_ptr<AirPlayTargetsModel*>(self_)](std::vector<Endpoint> list) {
        // Each list is its own hop, so the main queue sees every change in order.
        DispatchQueue::main().async([weak, list = std::move(list)]() mutable {
            if (const auto self = weak.lock()) (*self)->setEndpoints(std::move(list));
        });
    };
    discovery_.start();
    // A discovery started before knows receivers already; later lists follow through onChange.
    if (auto current = discovery_.endpoints(); !current.empty()) setEndpoints(std::move(current));
}

void AirPlayTargetsModel::setEndpoints(std::vector<Endpoint> endpoints) {
    endpoints_ = std::move(endpoints);
    endpointsChanged();
}

std::optional<AirPlayTargetsModel::Endpoint> AirPlayTargetsModel::endpoint(
    const std::string& deviceID) const {
    for (const auto& e : endpoints_)
        if (e.info.deviceID == deviceID) return e;
    return std::nullopt;
}

std::optional<std::string> AirPlayTargetsModel::unsupportedReason(const Endpoint& endpoint) {
    const std::string model = endpoint.info.model.value_or("");
    if (model.starts_with("AudioAccessory")) return localized("braucht Kopplung (HomePod)");
    if (model.starts_with("Mac")) return localized("dieser Computer");
    if (endpoint.info.supportsPlainRAOP()) return std::nullopt;
    // Receivers that announce no encryption types at all take plain streams.
    if (endpoint.info.encryptionTypes.empty()) return std::nullopt;
    return localized("kein unverschlüsseltes PCM");
}

}  // namespace fw
