// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Hotkeys/HotkeyCard.hpp"

#include <array>

#include "Foundation/DecodingError.hpp"
#include "Foundation/Hashing.hpp"
#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"

namespace fw {
namespace {

// Turns a card into JSON with a single case key and back, and hashes it. The variant's index links
// the parts: it picks the case key and the symbol from the two tables and seeds the hash, so both
// tables must keep the order of the variant's alternatives. Writing and hashing walk the payload
// through forEachPart and so cover the same fields, while from_json names the labels itself and
// has to be changed along with it.
constexpr std::array<std::string_view, 4> kCaseKeys{"source", "sink", "chain", "pair"};
constexpr std::array<std::string_view, 4> kSymbols{"mic", "speaker.wave.2", "slider.horizontal.3",
                                                   "rectangle.split.2x1"};

// Calls visit(label, value) for each payload field, in the order they are written.
template <typename Visit>
void forEachPart(const HotkeyCard& card, Visit visit) {
    std::visit(
        [&](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            visit("device", payload.device);
            // Each payload type has only its own second field, so the branches that don't fit must
            // be discarded at compile time. Source and Sink share the last one.
            if constexpr (std::is_same_v<Payload, HotkeyCard::Chain>)
                visit("id", payload.id);
            else if constexpr (std::is_same_v<Payload, HotkeyCard::Pair>)
                visit("pair", payload.pair);
            else
                visit("uid", payload.uid);
        },
        card.value);
}

}  // namespace

const UUID& HotkeyCard::device() const {
    // The spelled-out return type matters: with a deduced one the lambda would return a copy, and
    // the caller would get a reference to a dead temporary.
    return std::visit([](const auto& payload) -> const UUID& { return payload.device; }, value);
}

std::string_view HotkeyCard::symbol() const {
    return kSymbols[value.index()];
}

void to_json(Json& json, const HotkeyCard& card) {
    Json payload;
    JsonWriter out(payload);
    forEachPart(card, [&](std::string_view key, const auto& part) { out.put(key, part); });
    // A Pair card has index 3, so its device and pair end up under "pair".
    JsonWriter(json).put(kCaseKeys[card.value.index()], payload);
}

void from_json(const Json& json, HotkeyCard& card) {
    const std::size_t caseIndex = JsonReader(json).caseIndex(kCaseKeys);
    const std::string_view key = kCaseKeys[caseIndex];
    // The case lookup stays outside the try, as its errors concern the outer object; only errors
    // from inside the payload get the case key added to their path.
    try {
        const JsonReader payload(json.at(key));
        const UUID device = payload.required<UUID>("device");
        switch (caseIndex) {
            case 0: card = HotkeyCard::source(device, payload.required<std::string>("uid")); break;
            case 1: card = HotkeyCard::sink(device, payload.required<std::string>("uid")); break;
            case 2: card = HotkeyCard::chain(device, payload.required<UUID>("id")); break;
            default: card = HotkeyCard::pair(device, payload.required<int>("pair")); break;
        }
    } catch (const DecodingError& error) {
        throw error.within(key);
    }
}

}  // namespace fw

std::size_t std::hash<fw::HotkeyCard>::operator()(const fw::HotkeyCard& card) const noexcept {
    // Starting from the index keeps a source and a sink with the same device and uid apart: their
    // seeds are 0 and 1.
    std::size_t seed = card.value.index();
    fw::forEachPart(card, [&seed](std::string_view, const auto& part) { fw::hashCombine(seed, part); });
    return seed;
}
