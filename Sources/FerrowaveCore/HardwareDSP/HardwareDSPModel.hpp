// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// How the program sees a microphone's on-board signal processing, whoever makes it: which device it
// is, how it is reached, what each parameter's value is and how the link stands. Plain values.
namespace fw {

enum class DSPTransportKind { hid, usb, midi };

/// One physical device, as far as its transport can tell.
struct DSPDeviceIdentity {
    DSPTransportKind transport = DSPTransportKind::hid;
    int vendorID = 0;
    int productID = 0;
    std::optional<std::string> serialNumber;
    std::optional<std::uint64_t> locationID;
    std::optional<std::uint64_t> registryEntryID;

    /// Names one physical device across reconnections: "serial:<serial>", else "location:<decimal>",
    /// else "registry:<decimal>", else none.
    std::optional<std::string> instanceKey() const {
        if (serialNumber) return "serial:" + *serialNumber;
        if (locationID) return "location:" + std::to_string(*locationID);
        if (registryEntryID) return "registry:" + std::to_string(*registryEntryID);
        return std::nullopt;
    }

    friend bool operator==(const DSPDeviceIdentity&, const DSPDeviceIdentity&) = default;
};

/// A parameter's stable identifier ("standard.inputGain", …).
struct DSPParameterID {
    std::string rawValue;

    friend auto operator<=>(const DSPParameterID&, const DSPParameterID&) = default;
};

/// What a parameter takes: a number within a closed range (with its step and unit), one of a list of
/// options, an on/off value, or nothing (an action that is triggered).
struct DSPParameterKind {
    enum class Case { continuous, choice, toggle, action };

    Case kind = Case::toggle;
    /// `continuous` only.
    double lower = 0;
    double upper = 0;
    double step = 0;
    std::optional<std::string> unit;
    /// `choice` only: the values a choice may carry, in order.
    std::vector<std::string> options;

    static DSPParameterKind continuous(double lower, double upper, double step,
                                       std::optional<std::string> unit = std::nullopt) {
        return {Case::continuous, lower, upper, step, std::move(unit), {}};
    }
    static DSPParameterKind choice(std::vector<std::string> options) {
        return {Case::choice, 0, 0, 0, std::nullopt, std::move(options)};
    }
    static DSPParameterKind toggle() { return {}; }
    static DSPParameterKind action() { return {Case::action}; }

    friend bool operator==(const DSPParameterKind&, const DSPParameterKind&) = default;
};

/// One parameter a device offers.
struct DSPParameterDescriptor {
    DSPParameterID id;
    /// User-facing label.
    std::string name;
    DSPParameterKind kind;
    /// User-facing group label.
    std::string group;
    bool writable = true;

    friend bool operator==(const DSPParameterDescriptor&, const DSPParameterDescriptor&) = default;
};

/// A parameter value: boolean (toggles), continuous (numbers), choice (an option's identifier) or
/// integer; values of different cases never compare equal.
using DSPValue = std::variant<bool, double, std::string, std::int64_t>;

struct DSPParameterState {
    /// What the device last reported.
    DSPValue confirmed;
    /// Written and not yet confirmed.
    std::optional<DSPValue> pending;
    /// The text of the parameter's last failed write.
    std::optional<std::string> lastError;

    friend bool operator==(const DSPParameterState&, const DSPParameterState&) = default;
};

/// How the link to the device stands; a failure carries a text for the user.
struct DSPLinkState {
    enum class Case { disconnected, discovering, connecting, authenticating, syncing, ready, failed };

    Case state = Case::disconnected;
    /// Only for `failed`.
    std::string reason;

    static DSPLinkState failed(std::string reason) { return {Case::failed, std::move(reason)}; }

    friend bool operator==(const DSPLinkState& a, const DSPLinkState& b) {
        return a.state == b.state && (a.state != Case::failed || a.reason == b.reason);
    }
};

/// What observers read of one controller's link.
struct DSPStatusSnapshot {
    /// None while no device is connected.
    std::optional<DSPDeviceIdentity> deviceID;
    /// Which adapter speaks to the device ("shure.mv7").
    std::string adapterID;
    DSPTransportKind transportKind = DSPTransportKind::hid;
    DSPLinkState linkState;
    /// Raised whenever a device is matched and whenever it goes away.
    std::uint64_t connectionGeneration = 0;

    friend bool operator==(const DSPStatusSnapshot&, const DSPStatusSnapshot&) = default;
};

}  // namespace fw
