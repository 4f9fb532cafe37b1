// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "HID/SimulatedMV7.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "HID/SimulatedHID.hpp"

namespace fw {

// Plays an MV7 microphone in memory, speaking its text protocol in fixed-size HID reports. An
// output report is cut down to one command by command(), answered by respond(), packed by
// reports() and sent back as input reports after a delay. A write goes through apply() first and
// is answered by reading the same key or block back, so the reply shows what was stored. The
// ScriptedMV7 behind the shared pointer holds the state, which a test may change or inspect
// between commands.
std::vector<std::string> ScriptedMV7::respond(const std::string& command) {
    received.push_back(command);
    if (silent) return {};
    // An empty optional falls through to the normal handling. A reply, even one without lines,
    // ends here, so an intercepted write is not applied.
    if (intercept)
        if (auto reply = intercept(command)) return *reply;
    if (command == "su adm") return {"su=adm"};
    if (command == "bootDSP C") return {"dspBooted"};
    if (command == "identify") {
        ++identified;
        return {};
    }
    // Without a space, substr() takes the whole command as the key: "volume" is a query, "volume
    // -6" a write.
    const auto space = command.find(' ');
    const std::string key = command.substr(0, space);
    if (space != std::string::npos && key != "getBlock") {
        if (ignoresWrites) return {};
        apply(key, command.substr(space + 1));
    }
    // Both words have eight letters, so the id starts at index 9: "getBlock 22" gives "22". The
    // size check keeps substr() from throwing on a bare "getBlock".
    if (key == "getBlock" || key == "setBlock") return {block(command.size() > 9 ? command.substr(9, 2) : "")};
    return {value(key)};
}

std::string ScriptedMV7::value(const std::string& key) const {
    if (key == "inputGain") return fmt::format("inputGain={:.2f}dB", inputGain);
    if (key == "volume") return fmt::format("volume={:.2f}dB", volume);
    if (key == "micMute") return std::string("micMute=") + (micMute ? "on" : "off");
    if (key == "audioMute") return std::string("audioMute=") + (audioMute ? "on" : "off");
    if (key == "dspMode") return fmt::format("dspMode={}", dspMode);
    return "unknown command";
}

std::string ScriptedMV7::block(const std::string& id) const {
    if (id == "22") return fmt::format("block 22 {:08X}{:08X}", mixPC, mixMic);
    if (id == "19") return fmt::format("block 19 {:08X}", compressor);
    if (id == "1F") return fmt::format("block 1F {:08X}", limiter);
    if (id == "31") return fmt::format("block 31 {:08X}", eq);
    return "block " + id + " Not valid";
}

std::vector<std::vector<std::uint8_t>> ScriptedMV7::reports(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::uint8_t>> result;
    std::string text;
    const auto flush = [&] {
        if (text.empty()) return;
        std::vector<std::uint8_t> report(reportSize, 0);
        // A line of 64 or more characters is cut to its first 64 bytes and loses its line end.
        std::copy_n(text.begin(), std::min(text.size(), reportSize), report.begin());
        result.push_back(std::move(report));
        text.clear();
    };
    for (const auto& line : lines) {
        // The 1 is the line end. After a line of 40 characters (41 bytes) one of 22 still fits, 64
        // in all, while one of 23 starts a new report.
        if (text.size() + line.size() + 1 > reportSize) flush();
        text += line + "\n";
    }
    flush();
    return result;
}

std::string ScriptedMV7::command(const std::vector<std::uint8_t>& report) {
    const auto end = std::find(report.begin(), report.end(), std::uint8_t{0});
    // One byte above 127 before the zero voids the whole command; plugIn()'s handler drops the
    // empty result.
    if (std::any_of(report.begin(), end, [](std::uint8_t byte) { return byte > 127; })) return {};
    const std::string text(report.begin(), end);
    // The first line that holds anything, without the white space around it.
    for (std::size_t start = 0; start <= text.size();) {
        const auto stop = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, stop - start);
        const auto first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos) return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        // After the last line stop is text.size(), so start passes it and the loop ends.
        start = stop + 1;
    }
    return {};
}

void ScriptedMV7::apply(const std::string& key, const std::string& argument) {
    // Reads the leading number, so "-6dB" gives -6; text that does not start with one gives 0.
    const auto number = [&] {
        double v = 0;
        std::from_chars(argument.data(), argument.data() + argument.size(), v);
        return v;
    };
    const auto hex = [&](std::size_t at) {
        std::uint32_t v = 0;
        if (at < argument.size())
            std::from_chars(argument.data() + at, argument.data() + std::min(argument.size(), at + 8), v, 16);
        return v;
    };
    if (key == "inputGain") inputGain = number();
    if (key == "volume") volume = number();
    if (key == "micMute") micMute = argument == "on";
    if (key == "audioMute") audioMute = argument == "on";
    if (key == "dspMode") dspMode = argument == "2" ? 2 : 1;
    // Two characters of id, a separator and eight hex digits make 11; anything shorter changes
    // nothing.
    if (key != "setBlock" || argument.size() < 11) return;
    const std::string id = argument.substr(0, 2);
    // In "22 001023DC002023D6" the first value starts at 3 and the second at 11; a missing second
    // value reads as 0.
    if (id == "22") mixPC = hex(3), mixMic = hex(11);
    if (id == "19") compressor = static_cast<int>(hex(3));
    if (id == "1F") limiter = static_cast<int>(hex(3));
    if (id == "31") eq = static_cast<int>(hex(3));
}

HIDDeviceInfo mv7HIDInterface(const std::string& path, const std::string& port, std::int64_t usagePage,
                              std::int64_t productID) {
    // "1-3.2" gives bus "1", and "/dev/hidraw3" gives node "hidraw3".
    const std::string bus = port.substr(0, port.find('-'));
    const std::string node = path.substr(path.rfind('/') + 1);
    return HIDDeviceInfo{.path = path,
                         .vendorID = 0x14ED,
                         .productID = productID,
                         .primaryUsagePage = usagePage,
                         .maxInputReportSize = static_cast<std::int64_t>(ScriptedMV7::reportSize),
                         .maxOutputReportSize = static_cast<std::int64_t>(ScriptedMV7::reportSize),
                         .serialNumber = "MV7-" + port,
                         .product = "Shure MV7",
                         .manufacturer = "Shure Inc",
                         .sysfsPath = "/devices/pci0000:00/0000:00:14.0/usb" + bus + "/" + port + "/" + port +
                                      ":1.3/0003:14ED:1012.0005/hidraw/" + node,
                         .registryEntryID = 0xF000};
}

SimulatedMV7::SimulatedMV7(std::string port, std::string path) : info(mv7HIDInterface(path, port)) {}

void SimulatedMV7::plugIn() {
    // The handler keeps its own copies of the pointers, path and delay, so a new replyDelay counts
    // from the next plugIn(), while changes inside the shared microphone show at once.
    SimulatedHID::shared().attach(
        info, [microphone = microphone, queue = queue_, path = info.path, delay = replyDelay](auto report) {
            const std::string command = ScriptedMV7::command(report);
            if (command.empty()) return;
            // The command takes effect now; only its reply waits.
            const auto reply = ScriptedMV7::reports(microphone->respond(command));
            queue->asyncAfter(delay, [path, reply] {
                for (const auto& bytes : reply) SimulatedHID::shared().sendInputReport(path, bytes);
            });
        });
}

void SimulatedMV7::unplug() { SimulatedHID::shared().detach(info.path); }

// Sends at once, without replyDelay, and leaves the microphone's stored values as they are.
void SimulatedMV7::report(const std::vector<std::string>& lines) {
    for (const auto& bytes : ScriptedMV7::reports(lines)) SimulatedHID::shared().sendInputReport(info.path, bytes);
}

}  // namespace fw
