// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/HardwareDSP/HIDReportTransporting.hpp"
#include "FerrowaveCore/HardwareDSP/ShureMV7Controller.hpp"

namespace fw {

/// The microphones whose DSP this program drives: one controller per MV7, found from its audio device
/// and kept by its USB location, so every audio device of one microphone shares it. The device store
/// shuts the service down once every patch has stopped.
/// Thread: main queue.
class HardwareDSPService {
public:
    /// Makes the HID transport of one microphone.
    using TransportFactory = std::function<std::shared_ptr<HIDReportTransporting>(const HIDDeviceMatch&)>;

    /// A service reaching microphones over the system's HID layer.
    HardwareDSPService();
    /// A service on other transports; without a factory it finds no microphone.
    explicit HardwareDSPService(TransportFactory transports);
    virtual ~HardwareDSPService() = default;
    HardwareDSPService(const HardwareDSPService&) = delete;
    HardwareDSPService& operator=(const HardwareDSPService&) = delete;

    /// The program's service.
    static HardwareDSPService& shared();
    /// A service that finds no microphone, for device stores that must not reach real hardware.
    static HardwareDSPService& none();

    /// The controller of the MV7 behind `device` (a device whose name holds "Shure MV7", whatever the
    /// case, and whose hardware sits on a USB port), not connected yet; the same one for every device of
    /// that microphone. None for any other device.
    std::shared_ptr<ShureMV7Controller> controller(const AudioDevice& device);

    /// Disconnects and forgets every controller; a later lookup makes a new one.
    virtual void shutdown();

    /// Where later controllers get their transports (tests hand in fakes).
    void setTransportFactory(TransportFactory transports);
    /// Transports over the system's HID layer (HIDSystem::current()).
    static TransportFactory hidTransports();

    static constexpr Duration connectionTimeout = std::chrono::seconds(5);
    static constexpr Duration writeConfirmationTimeout = std::chrono::seconds(1);

private:
    TransportFactory transports_;
    std::map<std::uint64_t, std::shared_ptr<ShureMV7Controller>> mv7Controllers_;
};

}  // namespace fw
