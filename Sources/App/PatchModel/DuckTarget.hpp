// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

#include "Foundation/Json.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// What a ducking rule lowers: a whole patch (every source but the microphone itself), one output of a
/// patch, or one source of a patch. The patch is named by its patch id, not by its "FW-" device uid;
/// outputs and sources by their endpoint uid. Targets may lie in any patch.
struct DuckTarget {
    struct Patch {
        UUID patchId;
        friend bool operator==(const Patch&, const Patch&) = default;
    };
    struct Sink {
        UUID patchId;
        std::string sinkUID;
        friend bool operator==(const Sink&, const Sink&) = default;
    };
    struct Source {
        UUID patchId;
        std::string sourceUID;
        friend bool operator==(const Source&, const Source&) = default;
    };

    /// The case, in this order (the index is the case number that hashing feeds first).
    std::variant<Patch, Sink, Source> target;

    static DuckTarget patch(UUID patchId) { return {Patch{patchId}}; }
    static DuckTarget sink(UUID patchId, std::string sinkUID) { return {Sink{patchId, std::move(sinkUID)}}; }
    static DuckTarget source(UUID patchId, std::string sourceUID) {
        return {Source{patchId, std::move(sourceUID)}};
    }

    /// The patch that holds the target, whichever the case.
    const UUID& patchId() const;

    /// The same target moved to patch `newPatch` when it lies in `oldPatch`, else unchanged; the uid
    /// stays. Duplicating a patch re-points the copied rules with it.
    DuckTarget replacingPatch(const UUID& oldPatch, const UUID& newPatch) const;

    friend bool operator==(const DuckTarget&, const DuckTarget&) = default;
};

/// JSON: an object with exactly one key, the case name, holding the payload by its labels:
/// {"patch": {"patchId"}}, {"sink": {"patchId", "sinkUID"}}, {"source": {"patchId", "sourceUID"}}.
/// Other keys are ignored. Reading throws DecodingError: "Invalid number of keys found, expected one."
/// unless exactly one of the three case keys is present, or a missing or mistyped payload key.
void to_json(Json& json, const DuckTarget& target);
void from_json(const Json& json, DuckTarget& target);

}  // namespace fw

/// Feeds the case number, then the patch id, then the uid of a sink or source.
template <>
struct std::hash<fw::DuckTarget> {
    std::size_t operator()(const fw::DuckTarget& target) const noexcept;
};
