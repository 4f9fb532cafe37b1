// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Json.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// Sources, or sinks, of a patch that share one gain factor and one mute on top of their own.
struct LinkGroup {
    enum class Kind { source, sink };

    static std::string_view toRaw(Kind kind);
    /// "source" or "sink", case-sensitive; anything else yields nothing.
    static std::optional<Kind> kindFromRaw(std::string_view raw);

    /// The name a group read without one gets: "Gruppe" in the current language.
    static std::string defaultName();

    UUID id = UUID::random();
    std::string name;
    Kind kind = Kind::source;
    /// Uids of the members, in group order.
    std::vector<std::string> memberUIDs;
    /// Linear factor on each member's own gain; the editing operations keep it within 0…2.
    float gain = 1.0f;
    bool muted = false;

    friend bool operator==(const LinkGroup&, const LinkGroup&) = default;
};

/// JSON: {"id", "name", "kind", "memberUIDs", "gain", "muted"}, all written. Reading throws
/// DecodingError for a wrong type or a "kind" other than "source" and "sink"; absent keys take a new
/// id, defaultName(), source, no members, 1 and false. Under LenientDecoding only an unreadable "kind"
/// fails the group; a "gain" that does not read reads as 0, a "muted" as true.
void to_json(Json& json, const LinkGroup& group);
void from_json(const Json& json, LinkGroup& group);

}  // namespace fw
