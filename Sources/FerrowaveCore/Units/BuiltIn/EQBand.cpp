// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Units/BuiltIn/EQBand.hpp"

#include <cmath>

namespace fw {
namespace {

// Turns an equaliser band into a filter section and to and from JSON. Decoding checks each field's
// type and range and throws on the first that fails, so a band that decodes has a known kind and
// finite numbers. Encoding refuses numbers that are not finite. Frequency, gain and Q are
// otherwise passed on as they are.
BiquadShape shapeOf(EQBand::Kind kind) noexcept {
    switch (kind) {
        case EQBand::Kind::peak: return BiquadShape::peak;
        case EQBand::Kind::lowShelf: return BiquadShape::lowShelf;
        case EQBand::Kind::highShelf: return BiquadShape::highShelf;
        case EQBand::Kind::highPass: return BiquadShape::highPass;
        case EQBand::Kind::lowPass: return BiquadShape::lowPass;
    }
    return BiquadShape::peak;
}

void requireFinite(float value, const char* key) {
    if (!std::isfinite(value))
        throw Json::other_error::create(501, std::string("\"") + key + "\" is not a finite number", nullptr);
}

float decodeFloat(const Json& json, const char* key) {
    const Json& value = json.at(key);
    if (!value.is_number())
        throw Json::type_error::create(302, std::string("\"") + key + "\" is not a number", &value);
    const float number = value.get<float>();
    // A number can be valid JSON and still too big for a float: 1e39 is finite as a double but
    // becomes infinity here, and is refused.
    if (!std::isfinite(number))
        throw Json::out_of_range::create(406, std::string("\"") + key + "\" does not fit a Float", &value);
    return number;
}

}  // namespace

const std::vector<EQBand>& EQBand::defaults() {
    static const std::vector<EQBand> bands{
        {Kind::lowShelf, 120, 0, 0.7f, true},
        {Kind::peak, 500, 0, 1.0f, true},
        {Kind::peak, 3000, 0, 1.0f, true},
        {Kind::highShelf, 8000, 0, 0.7f, true},
    };
    return bands;
}

std::optional<EQBand::Kind> EQBand::fromRaw(std::int64_t raw) noexcept {
    // The bounds are those of Kind, peak = 0 to lowPass = 4; a new kind needs this limit raised
    // and a case in shapeOf().
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<Kind>(raw);
}

Biquad makeBiquad(const EQBand& band, float sampleRate) noexcept {
    if (!band.enabled) return {};
    return Biquad::design(shapeOf(band.kind), band.frequency, band.gainDB, band.q, sampleRate);
}

void to_json(Json& json, const EQBand& band) {
    // Checked before `json` holds anything: the library cannot free a value whose encoding threw.
    requireFinite(band.frequency, "frequency");
    requireFinite(band.gainDB, "gainDB");
    requireFinite(band.q, "q");
    json = Json::object();
    json["kind"] = EQBand::toRaw(band.kind);
    json["frequency"] = JsonCoding::fromFloat(band.frequency);
    json["gainDB"] = JsonCoding::fromFloat(band.gainDB);
    json["q"] = JsonCoding::fromFloat(band.q);
    json["enabled"] = band.enabled;
}

void from_json(const Json& json, EQBand& band) {
    const Json& kind = json.at("kind");
    // Only integers count: 1.0 or true is refused. An unsigned value of 2^63 or more turns
    // negative in the conversion, so fromRaw() refuses it as well.
    const auto raw = kind.is_number_integer() ? EQBand::fromRaw(kind.get<std::int64_t>()) : std::nullopt;
    if (!raw) throw Json::type_error::create(302, "\"kind\" is not a band kind", &kind);
    const Json& enabled = json.at("enabled");
    if (!enabled.is_boolean()) throw Json::type_error::create(302, "\"enabled\" is not a Boolean", &enabled);
    // The new band is complete before it is assigned, so a field that throws leaves the caller's
    // band as it was.
    band = EQBand{*raw, decodeFloat(json, "frequency"), decodeFloat(json, "gainDB"), decodeFloat(json, "q"),
                  enabled.get<bool>()};
}

}  // namespace fw
