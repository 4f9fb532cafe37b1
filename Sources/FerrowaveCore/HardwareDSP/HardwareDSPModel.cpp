// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/HardwareDSP/HardwareDSPModel.hpp"

#include <fmt/format.h>

#include "Foundation/DecodingError.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

// Holds the conversions of the hardware DSP values: transport kinds to and from raw strings,
// parameter ids to and from JSON, and identities, link states and failures to text. The functions
// keep no state between calls. An identity should come from make(), because instanceKey() tests
// only whether a serial number is present, not whether it is empty.
std::string_view toRaw(DSPTransportKind kind) {
    switch (kind) {
        case DSPTransportKind::hid: return "hid";
        case DSPTransportKind::usb: return "usb";
        case DSPTransportKind::midi: return "midi";
    }
    return "hid";
}

// Compares against toRaw(), so both directions share one spelling; "HID" in capitals gives none. A
// new kind must also be added to this list to be found.
std::optional<DSPTransportKind> dspTransportKindFromRaw(std::string_view raw) {
    for (auto kind : {DSPTransportKind::hid, DSPTransportKind::usb, DSPTransportKind::midi})
        if (toRaw(kind) == raw) return kind;
    return std::nullopt;
}

DSPDeviceIdentity DSPDeviceIdentity::make(DSPTransportKind transport, int vendorID, int productID,
                                          std::optional<std::string> serialNumber,
                                          std::optional<std::uint64_t> locationID,
                                          std::optional<std::uint64_t> registryEntryID) {
    // Kept as it is, an empty serial would win over the location and give unrelated devices the
    // same key "serial:".
    if (serialNumber && serialNumber->empty()) serialNumber.reset();
    return {transport, vendorID, productID, std::move(serialNumber), locationID, registryEntryID};
}

// The first identifier present decides: no serial, location 5 and registry entry 9 give
// "location:5".
std::optional<std::string> DSPDeviceIdentity::instanceKey() const {
    if (serialNumber) return "serial:" + *serialNumber;
    if (locationID) return fmt::format("location:{}", *locationID);
    if (registryEntryID) return fmt::format("registry:{}", *registryEntryID);
    return std::nullopt;
}

void to_json(Json& json, const DSPParameterID& id) { json = id.rawValue; }

void from_json(const Json& json, DSPParameterID& id) {
    // Thrown before the assignment, so the id keeps its old value on bad input.
    if (!json.is_string()) throw DecodingError("", "expected a parameter id string");
    id.rawValue = json.get<std::string>();
}

std::string DSPLinkState::description() const {
    switch (state) {
        case Case::disconnected: return "disconnected";
        case Case::discovering: return "discovering";
        case Case::connecting: return "connecting";
        case Case::authenticating: return "authenticating";
        case Case::syncing: return "syncing";
        case Case::ready: return "ready";
        case Case::failed: return fmt::format("failed(reason: \"{}\")", reason);
    }
    return {};
}

// The text is built on each call; the operation is inserted as given, and the status appears as a
// signed decimal.
std::string DSPTransportFailure::message() const {
    return localizedFormat("%s fehlgeschlagen (IOReturn %d)", operation, status);
}

}  // namespace fw
