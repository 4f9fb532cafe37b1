// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "FerrowaveCore/HardwareDSP/HardwareDSPModel.hpp"

namespace fw {

/// The MV7's USB identity and the ranges of its text protocol.
namespace MV7Protocol {

inline constexpr std::int64_t vendorID = 0x14ED;
inline constexpr std::int64_t productID = 0x1012;
/// Every input and output report, in bytes.
inline constexpr std::int64_t reportSize = 64;
/// The lowest primary usage page of the vendor-defined interface that carries the protocol.
inline constexpr std::int64_t vendorUsagePage = 0xFF00;
/// The two words of the monitor-mix block: playback at mix 0 … 1, microphone at mix 1 … 0.
inline constexpr std::int64_t mixPCMin = 8389;
inline constexpr std::int64_t mixPCMax = 8389 + 2098734;
inline constexpr std::int64_t mixMicMin = 8389;
inline constexpr std::int64_t mixMicMax = 8389 + 4195874;

}  // namespace MV7Protocol

/// The identifiers of the MV7's parameters.
namespace MV7Parameter {

inline const DSPParameterID inputGain{"standard.inputGain"};
inline const DSPParameterID inputMute{"standard.inputMute"};
inline const DSPParameterID monitorVolume{"standard.monitorVolume"};
inline const DSPParameterID monitorMute{"standard.monitorMute"};
inline const DSPParameterID monitorMix{"standard.monitorMix"};
inline const DSPParameterID eqProfile{"standard.eqProfile"};
inline const DSPParameterID compressor{"standard.compressor"};
inline const DSPParameterID limiter{"standard.limiter"};
inline const DSPParameterID autoLevel{"standard.autoLevel"};
inline const DSPParameterID identify{"standard.identify"};

/// Compressor levels 0 … 3 by name.
inline constexpr std::array<std::string_view, 4> compressorOptions = {"off", "light", "medium", "heavy"};
/// Equaliser profiles by (high-pass ? 1 : 0) + (presence ? 2 : 0).
inline constexpr std::array<std::string_view, 4> eqOptions = {"flat", "highPass", "presence", "highPassAndPresence"};

}  // namespace MV7Parameter

/// The queries of the initial fetch, in the order they are sent; each reads one parameter.
enum class MV7InitialQuery { inputGain, micMute, volume, audioMute, dspMode, block22, block19, block1F, block31 };

inline constexpr std::array<MV7InitialQuery, 9> allMV7InitialQueries = {
    MV7InitialQuery::inputGain, MV7InitialQuery::micMute, MV7InitialQuery::volume,
    MV7InitialQuery::audioMute, MV7InitialQuery::dspMode, MV7InitialQuery::block22,
    MV7InitialQuery::block19,   MV7InitialQuery::block1F, MV7InitialQuery::block31};

/// The command that asks the device for the query's value ("inputGain", "getBlock 22", …).
std::string_view queryCommand(MV7InitialQuery query);
/// The parameter whose value the query's reply carries.
const DSPParameterID& reportedParameter(MV7InitialQuery query);

}  // namespace fw
