// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/Json.hpp"

// How the program sees a microphone's on-board signal processing, whoever makes it: which device it
// is, how it is reached, what each parameter's value is and how the link stands. Plain values.
namespace fw {

enum class DSPTransportKind { hid, usb, midi };

/// "hid", "usb", "midi".
std::string_view toRaw(DSPTransportKind kind);
/// Exact match of a raw value; anything else is none.
std::optional<DSPTransportKind> dspTransportKindFromRaw(std::string_view raw);

/// One physical device, as far as its transport can tell.
struct DSPDeviceIdentity {
    DSPTransportKind transport = DSPTransportKind::hid;
    int vendorID = 0;
    int productID = 0;
    std::optional<std::string> serialNumber;
    std::optional<std::uint64_t> locationID;
    std::optional<std::uint64_t> registryEntryID;

    /// Memberwise, except that an empty serial number counts as none.
    static DSPDeviceIdentity make(DSPTransportKind transport, int vendorID, int productID,
                                  std::optional<std::string> serialNumber, std::optional<std::uint64_t> locationID,
                                  std::optional<std::uint64_t> registryEntryID);

    /// Names one physical device across reconnections: "serial:<serial>", else "location:<id>", else
    /// "registry:<id>" (numbers in decimal); none when the device reports none of them.
    std::optional<std::string> instanceKey() const;

    friend bool operator==(const DSPDeviceIdentity&, const DSPDeviceIdentity&) = default;
};

/// A parameter's stable identifier ("standard.inputGain", …); coded to JSON as the bare string.
struct DSPParameterID {
    std::string rawValue;

    friend auto operator<=>(const DSPParameterID&, const DSPParameterID&) = default;
};

void to_json(Json& json, const DSPParameterID& id);
void from_json(const Json& json, DSPParameterID& id);

/// A parameter value: boolean (toggles), continuous (numbers), choice (an option's identifier) or
/// integer; values of different cases never compare equal.
using DSPValue = std::variant<bool, double, std::string, std::int64_t>;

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

/// What a parameter is called, where it is shown and which values it takes.
struct DSPParameterDescriptor {
    DSPParameterID id;
    /// The user's label (German, localised).
    std::string name;
    DSPParameterKind kind;
    /// The heading it is shown under (German, localised).
    std::string group;
    bool writable = true;

    friend bool operator==(const DSPParameterDescriptor&, const DSPParameterDescriptor&) = default;
};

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

    /// The case's name; a failure adds its reason: `failed(reason: "…")`.
    std::string description() const;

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

/// A failed call of a hardware transport: what was attempted and the platform's status code.
struct DSPTransportFailure {
    std::string operation;
    std::int32_t status = 0;

    /// "<operation> fehlgeschlagen (IOReturn <status>)", localised.
    std::string message() const;

    friend bool operator==(const DSPTransportFailure&, const DSPTransportFailure&) = default;
};

}  // namespace fw
