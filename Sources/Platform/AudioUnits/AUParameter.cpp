// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/AUParameter.hpp"

#include <charconv>

namespace fw {

// Parses parameter addresses and routes parameter values between a unit and its hosts through
// hooks shared by way of implementor_.
std::optional<AUParameterAddress> parameterAddress(std::string_view text) {
    AUParameterAddress address = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), address);
    // Parsing stops at the first non-digit, so "42x" is refused because its end is not reached.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return address;
}

AUParameter::AUParameter(AUParameterInfo info) : info_(std::move(info)) {}

AUValue AUParameter::value() const {
    // A provider takes precedence over the stored value, which may differ from what the unit uses.
    if (implementor_ && implementor_->provider) return implementor_->provider(*this);
    return value_.load(std::memory_order_relaxed);
}

void AUParameter::setValue(AUValue value) {
    value_.store(value, std::memory_order_relaxed);
    if (!implementor_) return;
    // The unit's observer runs before the hosts are told, so a host reading back gets the unit's
    // updated state.
    if (implementor_->observer) implementor_->observer(*this, value);
    implementor_->tellHosts(*this);
}

void AUParameter::Implementor::tellHosts(AUParameter& parameter) const {
    if (hostObservers.empty()) return;
    // From a copy: an observer may stop observing, or start, while it is told.
    const auto observers = hostObservers;
    for (const auto& [id, observer] : observers) observer(parameter);
}

}  // namespace fw
