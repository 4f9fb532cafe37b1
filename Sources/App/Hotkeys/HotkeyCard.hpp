// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "Foundation/Json.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// A card of the graph that can carry a hotkey of its own; its press toggles the source's mute, the
/// sink's or chain's enabled state, or the channel pair's mute. `device` is the patch's id.
struct HotkeyCard {
    struct Source {
        UUID device;
        std::string uid;
        friend bool operator==(const Source&, const Source&) = default;
    };
    struct Sink {
        UUID device;
        std::string uid;
        friend bool operator==(const Sink&, const Sink&) = default;
    };
    struct Chain {
        UUID device;
        UUID id;
        friend bool operator==(const Chain&, const Chain&) = default;
    };
    /// One channel pair (lane) of the patch's own virtual device.
    struct Pair {
        UUID device;
        int pair = 0;
        friend bool operator==(const Pair&, const Pair&) = default;
    };

    /// The case, in this order (the index is the case number that hashing feeds first).
    std::variant<Source, Sink, Chain, Pair> value;

    static HotkeyCard source(UUID device, std::string uid) { return {Source{device, std::move(uid)}}; }
    static HotkeyCard sink(UUID device, std::string uid) { return {Sink{device, std::move(uid)}}; }
    static HotkeyCard chain(UUID device, UUID id) { return {Chain{device, id}}; }
    static HotkeyCard pair(UUID device, int pair) { return {Pair{device, pair}}; }

    /// The patch the card belongs to, whichever the case.
    const UUID& device() const;

    /// The symbol shown beside the card's hotkey: "mic", "speaker.wave.2", "slider.horizontal.3" or
    /// "rectangle.split.2x1".
    std::string_view symbol() const;

    friend bool operator==(const HotkeyCard&, const HotkeyCard&) = default;
};

/// JSON: an object with exactly one key, the case name, holding the payload by its labels:
/// {"source": {"device", "uid"}}, {"sink": {"device", "uid"}}, {"chain": {"device", "id"}},
/// {"pair": {"device", "pair"}}. Reading ignores keys that name no case and throws DecodingError
/// "Invalid number of keys found, expected one." unless exactly one case key is present, or for a
/// missing or mistyped payload key.
void to_json(Json& json, const HotkeyCard& card);
void from_json(const Json& json, HotkeyCard& card);

}  // namespace fw

/// Feeds the case number, then the payload.
template <>
struct std::hash<fw::HotkeyCard> {
    std::size_t operator()(const fw::HotkeyCard& card) const noexcept;
};
