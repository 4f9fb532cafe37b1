// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <vector>

#include "Accelerate/Biquad.hpp"
#include "Foundation/Json.hpp"

namespace fw {

/// One band of the parametric equaliser. The unit does not bound the values; the coefficients clamp
/// them (frequency 10 Hz … 0.49 × rate, Q at least 0.1).
struct EQBand {
    enum class Kind { peak = 0, lowShelf = 1, highShelf = 2, highPass = 3, lowPass = 4 };

    Kind kind = Kind::peak;
    /// Centre or corner frequency in Hz.
    float frequency = 1000.0f;
    /// Gain in dB (peak and shelves only).
    float gainDB = 0.0f;
    float q = 1.0f;
    /// A disabled band passes the signal unchanged.
    bool enabled = true;

    /// The editor's gain control spans ±18 dB; a band read from a stored state is held to it.
    static constexpr float maxGainDB = 18.0f;

    /// The bands of a new equaliser: low shelf 120 Hz, peaks at 500 Hz and 3 kHz, high shelf 8 kHz, flat.
    static const std::vector<EQBand>& defaults();

    static int toRaw(Kind kind) noexcept { return static_cast<int>(kind); }
    static std::optional<Kind> fromRaw(std::int64_t raw) noexcept;

    friend bool operator==(const EQBand&, const EQBand&) = default;
};

/// The section that filters as `band` says at `sampleRate`, with zero state; the identity for a
/// disabled band. The editor draws the response with its magnitudeDB().
Biquad makeBiquad(const EQBand& band, float sampleRate) noexcept;

/// JSON: {"kind" (integer raw value), "frequency", "gainDB", "q", "enabled"}, all five required and of
/// their own type (a kind outside 0…4 does not decode). A band with a value that is not finite has no
/// JSON form: encoding throws nlohmann::json::exception, as decoding does for anything it cannot read.
void to_json(Json& json, const EQBand& band);
void from_json(const Json& json, EQBand& band);

}  // namespace fw
