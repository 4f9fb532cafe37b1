// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/DuckTarget.hpp"

#include <array>
#include <string_view>

#include "Foundation/DecodingError.hpp"
#include "Foundation/Hashing.hpp"
#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"

namespace fw {
namespace {

// Stores a ducking target as a JSON object with one key naming its case, and offers patch
// replacement and hashing over the same variant. The keys stand in the order of the variant's
// alternatives: writing picks the key by the variant's index, and reading switches on the key's
// position, so all three must change together.
constexpr std::array<std::string_view, 3> kCaseKeys{"patch", "sink", "source"};

}  // namespace

const UUID& DuckTarget::patchId() const {
    // The explicit return type matters: without it the lambda would return a copy and the
    // reference would dangle.
    return std::visit([](const auto& payload) -> const UUID& { return payload.patchId; }, target);
}

DuckTarget DuckTarget::replacingPatch(const UUID& oldPatch, const UUID& newPatch) const {
    // A target of another patch comes back as an unchanged copy.
    if (patchId() != oldPatch) return *this;
    DuckTarget moved = *this;
    std::visit([&](auto& payload) { payload.patchId = newPatch; }, moved.target);
    return moved;
}

void to_json(Json& json, const DuckTarget& target) {
    Json payload;
    JsonWriter out(payload);
    std::visit(
        [&](const auto& p) {
            using Payload = std::decay_t<decltype(p)>;
            out.put("patchId", p.patchId);
            // Decided at compile time, because the other payloads have no such member.
            if constexpr (std::is_same_v<Payload, DuckTarget::Sink>) out.put("sinkUID", p.sinkUID);
            if constexpr (std::is_same_v<Payload, DuckTarget::Source>) out.put("sourceUID", p.sourceUID);
        },
        target.target);
    // A sink is written as {"sink": {"patchId": …, "sinkUID": …}}.
    JsonWriter(json).put(kCaseKeys[target.target.index()], payload);
}

void from_json(const Json& json, DuckTarget& target) {
    const std::size_t caseIndex = JsonReader(json).caseIndex(kCaseKeys);

    const std::string_view key = kCaseKeys[caseIndex];
    try {
        const JsonReader payload(json.at(key));
        const UUID patchId = payload.required<UUID>("patchId");
        switch (caseIndex) {
            case 0: target = DuckTarget::patch(patchId); break;
            case 1: target = DuckTarget::sink(patchId, payload.required<std::string>("sinkUID")); break;
            default: target = DuckTarget::source(patchId, payload.required<std::string>("sourceUID")); break;
        }
    } catch (const DecodingError& error) {
        // Adds the case key to errors raised inside the payload.
        throw error.within(key);
    }
}

}  // namespace fw

std::size_t std::hash<fw::DuckTarget>::operator()(const fw::DuckTarget& target) const noexcept {
    // Starting from the case index lets a sink and a source with the same patch and UID text start
    // from different seeds.
    std::size_t seed = target.target.index();
    fw::hashCombine(seed, target.patchId());
    if (const auto* sink = std::get_if<fw::DuckTarget::Sink>(&target.target)) fw::hashCombine(seed, sink->sinkUID);
    if (const auto* source = std::get_if<fw::DuckTarget::Source>(&target.target))
        fw::hashCombine(seed, source->sourceUID);
    return seed;
}
