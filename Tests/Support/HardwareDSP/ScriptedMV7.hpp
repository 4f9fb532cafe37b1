// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FerrowaveCore/HardwareDSP/MV7Protocol.hpp"

namespace fw::test {

/// A microphone that speaks the MV7's text protocol: it answers the handshake and every query with its
/// values, and applies a write and answers it with the new value, as the device does. Tests change its
/// values as a user turning its knobs would, silence it, or intercept single commands.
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
    std::vector<std::string> respond(const std::string& command) {
        received.push_back(command);
        if (silent) return {};
        if (intercept)
            if (auto reply = intercept(command)) return *reply;
        if (command == "su adm") return {"su=adm"};
        if (command == "bootDSP C") return {"dspBooted"};
        if (command == "identify") {
            ++identified;
            return {};
        }
        const auto space = command.find(' ');
        const std::string key = command.substr(0, space);
        if (space != std::string::npos && key != "getBlock") {
            if (ignoresWrites) return {};
            apply(key, command.substr(space + 1));
        }
        if (key == "getBlock" || key == "setBlock") return {block(command.substr(9, 2))};
        return {value(key)};
    }

    /// One line as the device reports the value behind a query key.
    std::string value(const std::string& key) const {
        if (key == "inputGain") return fmt::format("inputGain={:.2f}dB", inputGain);
        if (key == "volume") return fmt::format("volume={:.2f}dB", volume);
        if (key == "micMute") return std::string("micMute=") + (micMute ? "on" : "off");
        if (key == "audioMute") return std::string("audioMute=") + (audioMute ? "on" : "off");
        if (key == "dspMode") return fmt::format("dspMode={}", dspMode);
        return "unknown command";
    }

    std::string block(const std::string& id) const {
        if (id == "22") return fmt::format("block 22 {:08X}{:08X}", mixPC, mixMic);
        if (id == "19") return fmt::format("block 19 {:08X}", compressor);
        if (id == "1F") return fmt::format("block 1F {:08X}", limiter);
        if (id == "31") return fmt::format("block 31 {:08X}", eq);
        return "block " + id + " Not valid";
    }

    /// Lines packed into 64-byte input reports, as many whole lines per report as fit.
    static std::vector<std::vector<std::uint8_t>> reports(const std::vector<std::string>& lines) {
        std::vector<std::vector<std::uint8_t>> result;
        std::string text;
        const auto flush = [&] {
            if (text.empty()) return;
            std::vector<std::uint8_t> report(MV7Protocol::reportSize, 0);
            std::copy(text.begin(), text.end(), report.begin());
            result.push_back(std::move(report));
            text.clear();
        };
        for (const auto& line : lines) {
            if (text.size() + line.size() + 1 > static_cast<std::size_t>(MV7Protocol::reportSize)) flush();
            text += line + "\n";
        }
        flush();
        return result;
    }

private:
    void apply(const std::string& key, const std::string& argument) {
        const auto number = [&] {
            double v = 0;
            std::from_chars(argument.data(), argument.data() + argument.size(), v);
            return v;
        };
        const auto hex = [&](std::size_t at) {
            std::uint32_t v = 0;
            std::from_chars(argument.data() + at, argument.data() + at + 8, v, 16);
            return v;
        };
        if (key == "inputGain") inputGain = number();
        if (key == "volume") volume = number();
        if (key == "micMute") micMute = argument == "on";
        if (key == "audioMute") audioMute = argument == "on";
        if (key == "dspMode") dspMode = argument == "2" ? 2 : 1;
        if (key != "setBlock" || argument.size() < 11) return;
        const std::string id = argument.substr(0, 2);
        if (id == "22") mixPC = hex(3), mixMic = hex(11);
        if (id == "19") compressor = static_cast<int>(hex(3));
        if (id == "1F") limiter = static_cast<int>(hex(3));
        if (id == "31") eq = static_cast<int>(hex(3));
    }
};

}  // namespace fw::test
