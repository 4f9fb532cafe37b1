// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FerrowaveCore/HardwareDSP/HardwareDSPModel.hpp"
#include "FerrowaveCore/HardwareDSP/MV7Protocol.hpp"
#include "FerrowaveCore/HardwareDSP/MV7State.hpp"

namespace fw {

/// The MV7's side of the conversation, without any input or output of its own: the handshake, the
/// initial fetch of every value, the reading of each reply into the mirrored state, and the command
/// texts of the writes. Its owner feeds it every received line, sends the commands it hands back and
/// keeps the clocks; the device has no error replies, so a line that does not fit is ignored.
/// A plain value; its owner may also set the phase, state and pending queries directly.
/// Thread: its owner's (the main queue).
class MV7StateMachine {
public:
    struct Phase {
        enum class Case { idle, authenticating, booting, fetching, ready, failed };

        Case value = Case::idle;
        /// Only for `failed`.
        std::string reason;

        static Phase failed(std::string reason) { return {Case::failed, std::move(reason)}; }

        friend bool operator==(const Phase& a, const Phase& b) {
            return a.value == b.value && (a.value != Case::failed || a.reason == b.reason);
        }
    };

    /// What one step asks of the owner.
    struct Transition {
        /// To send in this order, one report each.
        std::vector<std::string> commands;
        /// The parameters whose mirrored value a reply has just set.
        std::set<DSPParameterID> changedParameters;
        /// The step began a new initial fetch.
        bool startedFetch = false;
    };

    /// A write: the command to send and the value the parameter is expected to take.
    struct Write {
        DSPValue value;
        std::string command;

        friend bool operator==(const Write&, const Write&) = default;
    };

    Phase phase;
    MV7State state;
    /// The queries of the current fetch not answered yet.
    std::set<MV7InitialQuery> pendingQueries;

    /// Starts (or restarts) the handshake from the initial state: "su adm".
    Transition begin();
    /// One received line.
    Transition handle(std::string_view line);
    /// The commands of the queries still pending, in fetch order.
    std::vector<std::string> pendingQueryCommands() const;

    /// Gain held to 0 … 36 dB and rounded to 0.5 dB (a value that is not a number counts as 0).
    static Write setInputGain(double dB);
    static Write setInputMuted(bool muted);
    /// Headphone volume held to −24 … 0 dB and rounded to whole dB (not a number: −24).
    static Write setMonitorVolume(double dB);
    static Write setMonitorMuted(bool muted);
    /// Share of playback, held to 0 … 1 (not a number: 0).
    static Write setMonitorMix(double fraction);
    /// The playback and microphone words of the mix block for a share of playback, held as above.
    struct MixWords {
        double fraction;
        int playback;
        int microphone;
    };
    static MixWords monitorMixWords(double fraction);
    /// Level held to 0 (off) … 3 (heavy).
    static Write setCompressor(int level);
    static Write setLimiter(bool on);
    static Write setEQ(bool highPass, bool presence);
    /// Automatic levelling on (manual gain off) or off.
    static Write setAutoLevel(bool on);
    /// Makes the microphone signal itself; it has no value and is never confirmed.
    static constexpr std::string_view identifyCommand = "identify";

private:
    Transition startFetch();
    Transition handleValue(std::string_view key, std::string_view value);
    Transition handleBlock(std::string_view line);
    Transition accepted(MV7InitialQuery query);
};

}  // namespace fw
