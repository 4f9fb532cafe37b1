// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/DispatchQueue.hpp"
#include "HID/HIDDeviceInfo.hpp"

namespace fw {

/// The firmware of an MV7 as the simulated hardware plays it: it speaks the microphone's text protocol,
/// answers the handshake and every query with its values, and applies a write and answers it with the
/// new value, as the device does. Its values change as a user turning the device's knobs would; it can
/// be silenced or made to ignore writes, and single commands can be intercepted.
/// Thread: one at a time (the simulated device's queue, and a test's).
struct ScriptedMV7 {
    double inputGain = 12.5;
    bool micMute = false;
    double volume = -6;
    bool audioMute = false;
    int dspMode = 1;
    std::uint32_t mixPC = 1057756;  // the middle of the mix
    std::uint32_t mixMic = 2106326;
    int compressor = 1;
    int limiter = 0;
    int eq = 2;

    /// Answers nothing at all.
    bool silent = false;
    /// Ignores writes: neither applies nor answers them (queries are still answered).
    bool ignoresWrites = false;
    /// Sees a command first; returns the reply lines to give instead of the normal ones.
    std::function<std::optional<std::vector<std::string>>(const std::string& command)> intercept;

    /// Every command received, in order.
    std::vector<std::string> received;
    int identified = 0;

    /// The lines the device answers `command` with.
    std::vector<std::string> respond(const std::string& command);
    /// One line as the device reports the value behind a query key.
    std::string value(const std::string& key) const;
    /// One line as the device reports a block of its DSP ("22" the monitor mix, "19", "1F", "31").
    std::string block(const std::string& id) const;

    /// Every input and output report of the device, in bytes.
    static constexpr std::size_t reportSize = 64;
    /// Lines packed into input reports, as many whole lines per report as fit.
    static std::vector<std::vector<std::uint8_t>> reports(const std::vector<std::string>& lines);
    /// The command an output report carries: its text before the first zero, up to the first line end.
    static std::string command(const std::vector<std::uint8_t>& report);

private:
    void apply(const std::string& key, const std::string& argument);
};

/// The vendor HID interface of an MV7 on USB port `port` ("1-3.2": bus 1, port 3, port 2 of the hub
/// behind it), where the kernel puts its hidraw node `path`.
HIDDeviceInfo mv7HIDInterface(const std::string& path, const std::string& port = "1-3.2",
                              std::int64_t usagePage = 0xFF00, std::int64_t productID = 0x1012);

/// An MV7's DSP interface on the simulated HID layer (SimulatedHID): plugged in, it answers every output
/// report `replyDelay` later, as the microphone does over USB.
/// Thread: one at a time.
class SimulatedMV7 {
public:
    explicit SimulatedMV7(std::string port = "1-3.2", std::string path = "/dev/hidraw3");

    HIDDeviceInfo info;
    std::shared_ptr<ScriptedMV7> microphone = std::make_shared<ScriptedMV7>();
    std::chrono::nanoseconds replyDelay = std::chrono::milliseconds(5);

    void plugIn();
    void unplug();
    /// Sends lines on the microphone's own account (a knob turned on the device).
    void report(const std::vector<std::string>& lines);

private:
    std::shared_ptr<DispatchQueue> queue_ = std::make_shared<DispatchQueue>("simulated.mv7");
};

}  // namespace fw
