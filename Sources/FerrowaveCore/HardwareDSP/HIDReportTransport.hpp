// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "FerrowaveCore/HardwareDSP/HIDReportTransporting.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "HID/HIDSystem.hpp"

namespace fw {

/// The HID transport of one device on the system's HID layer. It watches for devices with the match's
/// vendor and product id, selects the first whose usage page and USB location fit and keeps it until it
/// goes, delivers its input reports and writes output reports to it. Every field lives on the
/// transport's own serial queue ("design.kelvane.ferrowave.hid.<vendor>.<product>.<location>"), where
/// events are delivered; a transport that is watching keeps itself alive until it is stopped.
/// Thread: any for the interface's calls.
class HIDReportTransport final : public HIDReportTransporting, public std::enable_shared_from_this<HIDReportTransport> {
public:
    static std::shared_ptr<HIDReportTransport> make(const HIDDeviceMatch& match,
                                                    HIDSystem& system = HIDSystem::current());
    ~HIDReportTransport() override;

    void start(EventHandler eventHandler) override;
    void stop() override;
    void send(std::vector<std::uint8_t> report) override;

    const std::string& queueLabel() const { return queue_->label(); }

private:
    enum class Lifecycle { stopped, running, cancelling };

    HIDReportTransport(const HIDDeviceMatch& match, HIDSystem& system);

    void startOnQueue(EventHandler eventHandler);
    void openManager(EventHandler eventHandler);
    void rescan();
    void deviceMatched(const HIDDeviceInfo& device);
    void deviceRemoved(const std::string& path);
    void inputReport(std::uint64_t connection, std::vector<std::uint8_t> bytes);
    void readFailed(std::uint64_t connection, IOReturn status);
    void sendOnQueue(const std::vector<std::uint8_t>& report);
    void stopOnQueue();
    void cancelled();
    void clearSelection();
    HIDDeviceDescriptor descriptor(const HIDDeviceInfo& device) const;
    void deliver(HIDReportTransportEvent event);
    void fail(std::string operation, IOReturn status);

    HIDDeviceMatch match_;
    HIDSystem& system_;
    // Shared with the system's threads, which post to it while the transport may be going.
    std::shared_ptr<DispatchQueue> queue_;
    /// The watch over the system's devices: present from a successful open until the cancellation.
    std::unique_ptr<HIDWatch> manager_;
    /// What the watch has reported as attached, by path.
    std::map<std::string, HIDDeviceInfo> attached_;
    std::optional<std::string> selectedPath_;
    std::unique_ptr<HIDConnection> selectedDevice_;
    std::optional<DSPDeviceIdentity> selectedIdentity_;
    std::uint64_t connectionSerial_ = 0;
    EventHandler eventHandler_;
    Lifecycle lifecycle_ = Lifecycle::stopped;
    std::optional<EventHandler> pendingStart_;
    std::shared_ptr<HIDReportTransport> selfRetain_;
};

}  // namespace fw
