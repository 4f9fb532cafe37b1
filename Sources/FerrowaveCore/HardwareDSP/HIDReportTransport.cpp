// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/HardwareDSP/HIDReportTransport.hpp"

#include <fmt/format.h>

#include <set>

#include "FerrowaveCore/HardwareDSP/USBLocation.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

// Finds one matching HID device, keeps a connection to it and turns what happens there into events
// for a single handler. The public calls and the system's callbacks only post blocks to one serial
// queue, so the state needs no lock. A start opens the watch and scans; each later change scans
// again, compares the list with the attached devices and selects or drops one. A stop passes
// through a cancelling state before the transport is stopped, and a start that arrives meanwhile
// waits for that. Instances must be shared-owned, since the posted blocks take shared or weak
// references to them.
std::shared_ptr<HIDReportTransport> HIDReportTransport::make(const HIDDeviceMatch& match, HIDSystem& system) {
    return std::shared_ptr<HIDReportTransport>(new HIDReportTransport(match, system));
}

// A match without a location puts 0 in the label: vendor 1 and product 2 give a name ending in
// "hid.1.2.0".
HIDReportTransport::HIDReportTransport(const HIDDeviceMatch& match, HIDSystem& system)
    : match_(match),
      system_(system),
      queue_(std::make_shared<DispatchQueue>(fmt::format("design.kelvane.ferrowave.hid.{}.{}.{}", match.vendorID,
                                                         match.productID, match.locationID.value_or(0)))) {}

// Only a stopped transport (or one whose queue never ran) goes; its watch and connection stop with it.
HIDReportTransport::~HIDReportTransport() = default;

void HIDReportTransport::start(EventHandler eventHandler) {
    // The strong reference keeps the transport alive until the block has run, even if the caller
    // drops its own right after the call.
    queue_->async([self = shared_from_this(), eventHandler = std::move(eventHandler)]() mutable {
        self->startOnQueue(std::move(eventHandler));
    });
}

void HIDReportTransport::stop() {
    queue_->async([self = shared_from_this()] { self->stopOnQueue(); });
}

void HIDReportTransport::send(std::vector<std::uint8_t> report) {
    queue_->async([self = shared_from_this(), report = std::move(report)] { self->sendOnQueue(report); });
}

// --- Lifecycle ----------------------------------------------------------------------------------------

void HIDReportTransport::startOnQueue(EventHandler eventHandler) {
    switch (lifecycle_) {
        case Lifecycle::stopped: openManager(std::move(eventHandler)); break;
        case Lifecycle::running:
            // A handler that comes late still learns of the device.
            eventHandler_ = std::move(eventHandler);
            // Without a selected device nothing is told here; the new handler hears of one when it
            // is matched.
            if (selectedPath_)
                if (const auto device = attached_.find(*selectedPath_); device != attached_.end())
                    deliver({HIDReportTransportEvent::Matched{descriptor(device->second)}});
            break;
        // Only the latest waiting handler is kept; cancelled() starts with it.
        case Lifecycle::cancelling: pendingStart_ = std::move(eventHandler); break;
    }
}

void HIDReportTransport::openManager(EventHandler eventHandler) {
    eventHandler_ = std::move(eventHandler);
    IOReturn status = IOReturnCode::success;
    // The callback holds the transport weakly, so the watch it belongs to does not keep it alive,
    // but shares the queue, which must exist for the post even when the transport is gone.
    manager_ = system_.watch(
        [weak = weak_from_this(), queue = queue_] {
            queue->async([weak] {
                if (const auto self = weak.lock()) self->rescan();
            });
        },
        status);
    if (!manager_) {
        // Reported before the handler is cleared, or nobody would hear of the failure.
        fail("IOHIDManagerOpen", status);
        eventHandler_ = nullptr;
        selfRetain_.reset();
        lifecycle_ = Lifecycle::stopped;
        return;
    }
    // A deliberate cycle: a running transport owns itself, and only the way to the stopped state
    // breaks it.
    selfRetain_ = shared_from_this();
    lifecycle_ = Lifecycle::running;
    // Picks up devices that were already plugged in. The state must be running by now, because
    // rescan() returns at once in any other.
    rescan();
}

void HIDReportTransport::stopOnQueue() {
    // A stop also withdraws a start that waits behind a cancellation, so start, stop, start, stop
    // ends stopped.
    pendingStart_.reset();
    switch (lifecycle_) {
        case Lifecycle::stopped:
            eventHandler_ = nullptr;
            clearSelection();
            selfRetain_.reset();
            break;
        case Lifecycle::running:
            // From here on, scans still waiting in the queue do nothing.
            lifecycle_ = Lifecycle::cancelling;
            clearSelection();
            manager_.reset();
            // The handler stays until the cancellation has run: a send meanwhile still reports.
            queue_->async([self = shared_from_this()] { self->cancelled(); });
            break;
        case Lifecycle::cancelling: break;
    }
}

void HIDReportTransport::cancelled() {
    // Forgetting the attached devices lets a restart treat each listed one as new and match it
    // again.
    attached_.clear();
    clearSelection();
    eventHandler_ = nullptr;
    lifecycle_ = Lifecycle::stopped;
    if (pendingStart_) {
        // Taken out before the restart, so the same handler is not started a second time by a
        // later cancellation.
        EventHandler handler = std::move(*pendingStart_);
        pendingStart_.reset();
        openManager(std::move(handler));
    } else {
        selfRetain_.reset();
    }
}

// --- Devices ------------------------------------------------------------------------------------------

// What the system lists now against what it listed before: removals first, then new devices in the
// system's order, each as the platform's removal and matching callbacks would report it.
void HIDReportTransport::rescan() {
    if (lifecycle_ != Lifecycle::running) return;
    const auto listed = system_.enumerate(match_.vendorID, match_.productID);
    std::set<std::string> paths;
    for (const auto& device : listed) paths.insert(device.path);
    // Collected first because deviceRemoved() erases from the map this loop walks. With a and b
    // attached and b and c listed, a is removed, b is left alone and c is matched; if a was
    // selected, c can take its place in the same pass.
    std::vector<std::string> gone;
    for (const auto& [path, device] : attached_)
        if (!paths.contains(path)) gone.push_back(path);
    for (const auto& path : gone) deviceRemoved(path);
    for (const auto& device : listed)
        if (!attached_.contains(device.path)) deviceMatched(device);
}

void HIDReportTransport::deviceMatched(const HIDDeviceInfo& device) {
    // Recorded before the filters, so a device that fails them is not examined again on every scan
    // while it stays attached.
    attached_.emplace(device.path, device);
    const HIDDeviceDescriptor found = descriptor(device);
    if (found.primaryUsagePage < match_.minimumPrimaryUsagePage) return;
    // A device whose location is unknown never equals a requested one and is passed over.
    if (match_.locationID && found.identity.locationID != match_.locationID) return;
    // The first device that passes is the only one used.
    if (selectedPath_) return;

    // Tags the callbacks with their connection. If the first connection has serial 1 and a replug
    // opens serial 2, a block still queued from the first no longer matches and is dropped.
    const std::uint64_t serial = ++connectionSerial_;
    IOReturn status = IOReturnCode::success;
    HIDSystem::ConnectionCallbacks callbacks{
        .report = [weak = weak_from_this(), queue = queue_, serial](std::vector<std::uint8_t> bytes) {
            queue->async([weak, serial, bytes = std::move(bytes)]() mutable {
                if (const auto self = weak.lock()) self->inputReport(serial, std::move(bytes));
            });
        },
        .failed = [weak = weak_from_this(), queue = queue_, serial](IOReturn status) {
            queue->async([weak, serial, status] {
                if (const auto self = weak.lock()) self->readFailed(serial, status);
            });
        }};
    auto connection = system_.open(device, std::move(callbacks), status);
    if (!connection) {
        // Not attached as far as this transport knows: the next change of the system's devices (a
        // replug, a new access rule) tries it again.
        attached_.erase(device.path);
        fail("HID device match", status);
        return;
    }
    // Input that arrives while the connection opens is queued behind this block, so the handler
    // gets Matched before the first Report.
    selectedPath_ = device.path;
    selectedDevice_ = std::move(connection);
    selectedIdentity_ = found.identity;
    deliver({HIDReportTransportEvent::Matched{found}});
}

// The path may refer to the string inside selectedPath_, as it does when readFailed() calls, so it
// must not be read after clearSelection().
void HIDReportTransport::deviceRemoved(const std::string& path) {
    attached_.erase(path);
    if (selectedPath_ != path) return;
    // Copied because clearSelection() empties the field, while the event still needs the identity.
    const DSPDeviceIdentity identity = *selectedIdentity_;
    clearSelection();
    deliver({HIDReportTransportEvent::Removed{identity}});
}

void HIDReportTransport::inputReport(std::uint64_t connection, std::vector<std::uint8_t> bytes) {
    // The serial keeps its value after a removal, so the check for a selected device is needed as
    // well. Empty reports are dropped.
    if (!selectedDevice_ || connection != connectionSerial_ || bytes.empty()) return;
    deliver({HIDReportTransportEvent::Report{std::move(bytes)}});
}

void HIDReportTransport::readFailed(std::uint64_t connection, IOReturn status) {
    if (!selectedDevice_ || connection != connectionSerial_) return;
    // Usually the device has gone and the system's list says so. One still listed was unplugged and
    // plugged in again faster than its events came: it goes and is matched afresh.
    rescan();
    // The scan may have removed the device and even selected another, so both conditions are
    // tested again; in that case the read failure itself is not reported.
    if (!selectedDevice_ || connection != connectionSerial_) return;
    fail("HID input report", status);
    // Also erases the path from the attached devices, which is what makes the following scan see
    // the still listed device as new.
    deviceRemoved(*selectedPath_);
    rescan();
}

void HIDReportTransport::sendOnQueue(const std::vector<std::uint8_t>& report) {
    // An empty report is ignored without an event.
    if (report.empty()) return;
    if (!selectedDevice_) {
        // No platform call was made here; the status is supplied by the transport itself.
        fail(localized("HID write ohne Gerät"), IOReturnCode::notOpen);
        return;
    }
    // A failed write is only reported; the device stays selected.
    if (const IOReturn status = selectedDevice_->write(report); status != IOReturnCode::success)
        fail("IOHIDDeviceSetReport", status);
}

void HIDReportTransport::clearSelection() {
    selectedDevice_.reset();
    selectedPath_.reset();
    selectedIdentity_.reset();
}

HIDDeviceDescriptor HIDReportTransport::descriptor(const HIDDeviceInfo& device) const {
    return HIDDeviceDescriptor{
        .identity = DSPDeviceIdentity::make(DSPTransportKind::hid, static_cast<int>(device.vendorID),
                                            static_cast<int>(device.productID), device.serialNumber,
                                            USBLocation::locationID(device.sysfsPath), device.registryEntryID),
        .product = device.product.value_or("HID Device"),
        .manufacturer = device.manufacturer.value_or(""),
        .primaryUsagePage = device.primaryUsagePage,
        .maxInputReportSize = device.maxInputReportSize,
        .maxOutputReportSize = device.maxOutputReportSize};
}

// The handler runs inside the current queue block, so a slow one delays scans, reports and sends.
// Without a handler the event is lost.
void HIDReportTransport::deliver(HIDReportTransportEvent event) {
    if (eventHandler_) eventHandler_(std::move(event));
}

void HIDReportTransport::fail(std::string operation, IOReturn status) {
    deliver({HIDReportTransportEvent::Failed{DSPTransportFailure{std::move(operation), status}}});
}

}  // namespace fw
