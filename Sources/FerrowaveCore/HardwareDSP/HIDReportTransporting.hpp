// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "FerrowaveCore/HardwareDSP/HardwareDSPModel.hpp"

namespace fw {

/// Which USB HID device a transport looks for.
struct HIDDeviceMatch {
    std::int64_t vendorID = 0;
    std::int64_t productID = 0;
    /// Interfaces whose primary usage page lies below this one are not the device's.
    std::int64_t minimumPrimaryUsagePage = 0;
    /// When set, only the device at this USB location.
    std::optional<std::uint64_t> locationID;

    friend bool operator==(const HIDDeviceMatch&, const HIDDeviceMatch&) = default;
};

/// What a matched device reports about itself.
struct HIDDeviceDescriptor {
    DSPDeviceIdentity identity;
    /// "HID Device" when the device names none.
    std::string product;
    /// Empty when the device names none.
    std::string manufacturer;
    std::int64_t primaryUsagePage = 0;
    /// Largest reports in bytes; 0 when the platform does not say.
    std::int64_t maxInputReportSize = 0;
    std::int64_t maxOutputReportSize = 0;

    friend bool operator==(const HIDDeviceDescriptor&, const HIDDeviceDescriptor&) = default;
};

/// What a transport tells its receiver.
struct HIDReportTransportEvent {
    /// A device passed the match and became the selected one (also told again to a new handler).
    struct Matched {
        HIDDeviceDescriptor descriptor;
        friend bool operator==(const Matched&, const Matched&) = default;
    };
    /// The selected device went; the identity it had when it was selected.
    struct Removed {
        DSPDeviceIdentity identity;
        friend bool operator==(const Removed&, const Removed&) = default;
    };
    /// One input report of the selected device, exactly as delivered.
    struct Report {
        std::vector<std::uint8_t> bytes;
        friend bool operator==(const Report&, const Report&) = default;
    };
    /// A platform call failed.
    struct Failed {
        DSPTransportFailure failure;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    std::variant<Matched, Removed, Report, Failed> value;

    friend bool operator==(const HIDReportTransportEvent&, const HIDReportTransportEvent&) = default;
};

/// A connection to one USB HID device that knows nothing of what its reports mean: it finds the
/// device, keeps it selected while it is attached, delivers its input reports and sends output reports.
/// Thread: any for the calls, which return at once; events come on the transport's own thread, so a
/// receiver that needs another thread hops there itself.
class HIDReportTransporting {
public:
    using EventHandler = std::function<void(HIDReportTransportEvent)>;

    virtual ~HIDReportTransporting() = default;

    /// Starts looking for the device, or hands the running transport a new handler (which is told of a
    /// selected device at once).
    virtual void start(EventHandler eventHandler) = 0;
    virtual void stop() = 0;
    /// Sends one output report, framed by the caller.
    virtual void send(std::vector<std::uint8_t> report) = 0;
};

}  // namespace fw
