// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/HardwareDSP/MV7StateMachine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "Foundation/TextCompare.hpp"

namespace fw {
namespace {

using Case = MV7StateMachine::Phase::Case;

// The whole text must be a number: "12.5" passes, while "12.5x" leaves characters unread and gives
// nothing. std::from_chars ignores the locale but takes no leading plus, so that is removed first.
// It does accept "inf" and "nan", which the finite check turns away before they can reach the
// range checks.
std::optional<double> decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Parsing into 64 bits keeps an eight-digit word unsigned: "FFFFFFFF" reads as 4294967295, not −1,
// so the callers' range checks reject it instead of seeing a small negative number.
std::optional<std::int64_t> hexadecimal(std::string_view text) {
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

// Removes the unit because decimal accepts no trailing text: "12.50dB" becomes "12.50". The match
// is case-sensitive, and each search resumes where the last "dB" was cut out.
std::string withoutDB(std::string_view value) {
    std::string text(value);
    for (auto at = text.find("dB"); at != std::string::npos; at = text.find("dB", at)) text.erase(at, 2);
    return text;
}

// Any other word gives nothing, so the caller ignores the line and its query stays pending.
std::optional<bool> onOff(std::string_view value) {
    if (value == "on") return true;
    if (value == "off") return false;
    return std::nullopt;
}

// Two decimals with a point, whatever the user's locale; "+ 0.0" turns a negative zero into "0.00".
std::string twoDecimals(double value) { return fmt::format("{:.2f}", value + 0.0); }

}  // namespace

std::string_view queryCommand(MV7InitialQuery query) {
    switch (query) {
        case MV7InitialQuery::inputGain: return "inputGain";
        case MV7InitialQuery::micMute: return "micMute";
        case MV7InitialQuery::volume: return "volume";
        case MV7InitialQuery::audioMute: return "audioMute";
        case MV7InitialQuery::dspMode: return "dspMode";
        case MV7InitialQuery::block22: return "getBlock 22";
        case MV7InitialQuery::block19: return "getBlock 19";
        case MV7InitialQuery::block1F: return "getBlock 1F";
        case MV7InitialQuery::block31: return "getBlock 31";
    }
    return {};
}

// Each query maps to a different parameter, so the controller can also search this mapping
// backwards to find the query that reads a parameter again.
const DSPParameterID& reportedParameter(MV7InitialQuery query) {
    switch (query) {
        case MV7InitialQuery::inputGain: return MV7Parameter::inputGain;
        case MV7InitialQuery::micMute: return MV7Parameter::inputMute;
        case MV7InitialQuery::volume: return MV7Parameter::monitorVolume;
        case MV7InitialQuery::audioMute: return MV7Parameter::monitorMute;
        case MV7InitialQuery::dspMode: return MV7Parameter::autoLevel;
        case MV7InitialQuery::block22: return MV7Parameter::monitorMix;
        case MV7InitialQuery::block19: return MV7Parameter::compressor;
        case MV7InitialQuery::block1F: return MV7Parameter::limiter;
        case MV7InitialQuery::block31: return MV7Parameter::eqProfile;
    }
    // Reached only by a value outside the enumeration. Identify has no mirrored value, so no real
    // parameter is reported as changed.
    return MV7Parameter::identify;
}

// Resets the mirrored values too, so nothing read before a restart passes for current. The
// handshake then runs "su adm", "su=adm", "bootDSP C", "dspBooted", and the last reply starts the
// fetch.
MV7StateMachine::Transition MV7StateMachine::begin() {
    phase = Phase{Case::authenticating};
    state = MV7State{};
    pendingQueries.clear();
    return Transition{.commands = {"su adm"}};
}

// The phase decides which lines count. During the handshake only the exact expected reply moves it
// on, and values that arrive early are dropped; the fetch asks for them later. From the fetch
// onwards, replies to queries and to writes take the same path.
MV7StateMachine::Transition MV7StateMachine::handle(std::string_view line) {
    switch (phase.value) {
        case Case::authenticating:
            if (line != "su=adm") return {};
            phase = Phase{Case::booting};
            return Transition{.commands = {"bootDSP C"}};
        case Case::booting:
            if (line != "dspBooted") return {};
            return startFetch();
        case Case::fetching:
        case Case::ready:
            if (line.starts_with("block ")) return handleBlock(line);
            // Splits at the first equals sign, so a later one stays part of the value.
            if (const auto equals = line.find('='); equals != std::string_view::npos)
                return handleValue(line.substr(0, equals), line.substr(equals + 1));
            return {};
        case Case::idle:
        case Case::failed: return {};
    }
    return {};
}

std::vector<std::string> MV7StateMachine::pendingQueryCommands() const {
    std::vector<std::string> commands;
    for (const auto query : allMV7InitialQueries)
        if (pendingQueries.contains(query)) commands.emplace_back(queryCommand(query));
    return commands;
}

MV7StateMachine::Transition MV7StateMachine::startFetch() {
    phase = Phase{Case::fetching};
    // A repeated fetch clears only the ready flag; the other mirrored values stay until their
    // replies replace them.
    state.ready = false;
    pendingQueries = {allMV7InitialQueries.begin(), allMV7InitialQueries.end()};
    return Transition{.commands = pendingQueryCommands(), .startedFetch = true};
}

// Called once a reply has passed its checks and been stored. Erasing a query that is no longer
// pending does nothing, so replies to later writes can come through here as well. The reply that
// empties the set during a fetch makes the machine ready.
MV7StateMachine::Transition MV7StateMachine::accepted(MV7InitialQuery query) {
    pendingQueries.erase(query);
    if (phase.value == Case::fetching && pendingQueries.empty()) {
        phase = Phase{Case::ready};
        state.ready = true;
    }
    return Transition{.changedParameters = {reportedParameter(query)}};
}

MV7StateMachine::Transition MV7StateMachine::handleValue(std::string_view key, std::string_view value) {
    if (key == "inputGain") {
        const auto dB = decimal(withoutDB(value));
        // An out-of-range reply is dropped rather than clamped: "inputGain=40" leaves both the old
        // gain and the pending query as they were.
        if (!dB || *dB < 0 || *dB > 36) return {};
        state.inputGainDB = *dB;
        return accepted(MV7InitialQuery::inputGain);
    }
    if (key == "volume") {
        const auto dB = decimal(withoutDB(value));
        if (!dB || *dB < -24 || *dB > 0) return {};
        state.monitorVolumeDB = *dB;
        return accepted(MV7InitialQuery::volume);
    }
    if (key == "micMute" || key == "audioMute") {
        const auto on = onOff(value);
        if (!on) return {};
        (key == "micMute" ? state.inputMuted : state.monitorMuted) = *on;
        return accepted(key == "micMute" ? MV7InitialQuery::micMute : MV7InitialQuery::audioMute);
    }
    if (key == "dspMode") {
        if (value != "1" && value != "2") return {};
        const bool manual = value == "1";
        // Switching between manual and automatic level changes what the device reports: read it all again.
        const bool refetch = phase.value == Case::ready && manual != state.manualMode;
        state.manualMode = manual;
        Transition transition = accepted(MV7InitialQuery::dspMode);
        if (!refetch) return transition;
        // Makes all nine queries pending again, dspMode included. Its next reply arrives in the
        // fetching phase, so it cannot set off another fetch.
        Transition fetch = startFetch();
        // The new fetch's transition names no changed parameters, so the mode change is carried
        // over; otherwise the owner would never hear of it.
        fetch.changedParameters = std::move(transition.changedParameters);
        return fetch;
    }
    return {};
}

// Reads lines of the form "block 19 00000002": an identifier, a space and a payload of fixed
// width. The state is written only after every check has passed, so a bad line changes nothing.
MV7StateMachine::Transition MV7StateMachine::handleBlock(std::string_view line) {
    if (line.find("Not valid") != std::string_view::npos) return {};
    // Skips "block ", whose presence handle has already checked.
    std::string_view rest = line.substr(6);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    const auto space = rest.find(' ');
    // An identifier without a payload, as in "block 19", is ignored.
    if (space == std::string_view::npos || space + 1 == rest.size()) return {};
    // Upper case lets "1f" and "1F" name the same block.
    const std::string id = uppercased(rest.substr(0, space));
    const std::string_view payload = rest.substr(space + 1);

    if (id == "22") {
        // Two words of eight hexadecimal digits, playback first. "000020C5" is 8389, the lowest
        // value allowed for either. Both are checked before either is stored, so the mix never
        // holds one new and one old half.
        if (payload.size() != 16) return {};
        const auto playback = hexadecimal(payload.substr(0, 8));
        const auto mic = hexadecimal(payload.substr(8));
        if (!playback || !mic || *playback < MV7Protocol::mixPCMin || *playback > MV7Protocol::mixPCMax ||
            *mic < MV7Protocol::mixMicMin || *mic > MV7Protocol::mixMicMax)
            return {};
        state.monitorMixPC = static_cast<int>(*playback);
        state.monitorMixMic = static_cast<int>(*mic);
        return accepted(MV7InitialQuery::block22);
    }
    if (payload.size() != 8) return {};
    const auto v = hexadecimal(payload);
    if (!v) return {};
    // The range is part of the condition, so an out-of-range value matches no block and ends at
    // the empty result below.
    if (id == "19" && *v >= 0 && *v <= 3) {
        state.compressor = static_cast<int>(*v);
        return accepted(MV7InitialQuery::block19);
    }
    if (id == "1F" && (*v == 0 || *v == 1)) {
        state.limiter = *v == 1;
        return accepted(MV7InitialQuery::block1F);
    }
    if (id == "31" && *v >= 0 && *v <= 3) {
        state.highPass = (*v & 1) != 0;
        // Values 2 and 3 both mean presence: 1 is high-pass alone, 2 presence alone, 3 both.
        state.presence = *v > 1;
        return accepted(MV7InitialQuery::block31);
    }
    return {};
}

MV7StateMachine::Write MV7StateMachine::setInputGain(double dB) {
    // Doubling, rounding and halving gives half-decibel steps: 12.3 becomes 24.6, then 25, then
    // 12.5. The comparison is false for a value that is not a number, which sends it to 0.
    const double g = dB >= 0 ? std::round(std::min(dB, 36.0) * 2) / 2 + 0.0 : 0.0;
    return {g, "inputGain " + twoDecimals(g)};
}

MV7StateMachine::Write MV7StateMachine::setInputMuted(bool muted) {
    return {muted, muted ? "micMute on" : "micMute off"};
}

MV7StateMachine::Write MV7StateMachine::setMonitorVolume(double dB) {
    // Halves round away from zero, so −7.5 becomes −8 and is sent as "volume -8.00". Adding 0.0
    // turns the negative zero that −0.4 rounds to into plain zero.
    const double v = dB >= -24 ? std::round(std::min(dB, 0.0)) + 0.0 : -24.0;
    return {v, "volume " + twoDecimals(v)};
}

MV7StateMachine::Write MV7StateMachine::setMonitorMuted(bool muted) {
    return {muted, muted ? "audioMute on" : "audioMute off"};
}

MV7StateMachine::MixWords MV7StateMachine::monitorMixWords(double fraction) {
    const double x = fraction >= 0 ? std::min(fraction, 1.0) : 0.0;
    // The words run in opposite directions and drop fractions. A share of 0.5 gives 8389 + 1049367
    // = 1057756 for playback and 8389 + 2097937 = 2106326 for the microphone;
    // MV7State::monitorMixFraction turns this pair back into 0.5.
    return {x, static_cast<int>(MV7Protocol::mixPCMin + static_cast<std::int64_t>(x * 2098734)),
            static_cast<int>(MV7Protocol::mixMicMin + static_cast<std::int64_t>((1 - x) * 4195874))};
}

MV7StateMachine::Write MV7StateMachine::setMonitorMix(double fraction) {
    const auto words = monitorMixWords(fraction);
    // Eight padded digits per word match what handleBlock reads back: a share of 0.5 is sent as
    // "setBlock 22 001023DC002023D6".
    return {words.fraction, fmt::format("setBlock 22 {:08X}{:08X}", words.playback, words.microphone)};
}

MV7StateMachine::Write MV7StateMachine::setCompressor(int level) {
    // Clamping comes first because the level also indexes the option names.
    level = std::clamp(level, 0, 3);
    // Decimal digits serve here because 0 … 3 look the same in hexadecimal.
    return {std::string(MV7Parameter::compressorOptions[level]), fmt::format("setBlock 19 {:08d}", level)};
}

MV7StateMachine::Write MV7StateMachine::setLimiter(bool on) {
    return {on, on ? "setBlock 1F 00000001" : "setBlock 1F 00000000"};
}

MV7StateMachine::Write MV7StateMachine::setEQ(bool highPass, bool presence) {
    // The sum is both the index into eqOptions and the block's value, so it must keep the bit
    // order that handleBlock decodes.
    const int bits = (highPass ? 1 : 0) + (presence ? 2 : 0);
    return {std::string(MV7Parameter::eqOptions[bits]), fmt::format("setBlock 31 {:08d}", bits)};
}

// The value is that of the autoLevel parameter, the opposite of MV7State::manualMode.
MV7StateMachine::Write MV7StateMachine::setAutoLevel(bool on) { return {on, on ? "dspMode 2" : "dspMode 1"}; }

}  // namespace fw
