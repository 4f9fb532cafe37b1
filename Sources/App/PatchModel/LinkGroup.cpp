// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/LinkGroup.hpp"

#include "Foundation/DecodingError.hpp"
#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/LenientDecoding.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

// Translates link groups to and from JSON, with the kind stored as text. Reading first replaces
// the whole group, so nothing of its earlier content survives, and then fills in kind, members,
// gain and mute. The name has to be read before the gain and mute, because the label covering
// those two is built from it.
std::string_view LinkGroup::toRaw(Kind kind) { return kind == Kind::source ? "source" : "sink"; }

std::optional<LinkGroup::Kind> LinkGroup::kindFromRaw(std::string_view raw) {
    if (raw == "source") return Kind::source;
    if (raw == "sink") return Kind::sink;
    return std::nullopt;
}

std::string LinkGroup::defaultName() { return localized("Gruppe"); }

void to_json(Json& json, const LinkGroup& group) {
    JsonWriter out(json);
    out.put("id", group.id);
    out.put("name", group.name);
    out.put("kind", LinkGroup::toRaw(group.kind));
    out.put("memberUIDs", group.memberUIDs);
    out.put("gain", group.gain);
    out.put("muted", group.muted);
}

void from_json(const Json& json, LinkGroup& group) {
    const JsonReader in(json);
    // The defaults are passed as functions, so a new id or a localized name can be made when it is
    // needed.
    group = LinkGroup{
        .id = in.valueOrElse<UUID>("id", UUID::random),
        .name = in.valueOrElse<std::string>("name", LinkGroup::defaultName),
    };
    {
        // Whether it groups sources or outputs: one that does not read leaves the group out.
        const LenientDecoding::Suspended strict;
        // An absent kind keeps the default, source. A text that is present must match exactly:
        // "Source" with a capital throws.
        if (auto raw = in.optional<std::string>("kind")) {
            auto kind = LinkGroup::kindFromRaw(*raw);
            if (!kind) throw DecodingError("kind", "unknown link group kind \"" + *raw + "\"");
            group.kind = *kind;
        }
    }
    group.memberUIDs = in.valueOr("memberUIDs", std::vector<std::string>{});
    const LenientDecoding::Label label(localizedFormat("Gruppe „%s“", group.name));
    // The two fallbacks differ on purpose: an absent gain is the neutral 1, while an unreadable
    // one under lenient decoding becomes 0, so damage silences the group instead of making it
    // louder.
    group.gain = in.quietOr("gain", 1.0f, 0.0f, "Pegel 0");
    group.muted = in.quietOr("muted", false, true, "stumm");
}

}  // namespace fw
