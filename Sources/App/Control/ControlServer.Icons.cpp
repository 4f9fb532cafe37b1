// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>
#include <cctype>

#include "App/Control/ControlServer.hpp"
#include "App/PatchModel/CuratedFilters.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Base64.hpp"

namespace fw {

// Builds an id from the three parts that can stand in a URL path. The zero bytes keep the parts
// apart, so "ab" with "c" differs from "a" with "bc". Kind "a", key "b" and no tint encode to
// "YQBiAA==", which becomes "YQBiAA". No tint and an empty tint give the same id.
std::string ControlServer::iconAssetID(const std::string& kind, const std::string& key,
                                       const std::optional<std::string>& tint) {
    std::string text = kind;
    text += '\0';
    text += key;
    text += '\0';
    text += tint.value_or("");
    std::string id = Base64::encode(std::vector<std::uint8_t>(text.begin(), text.end()));
    // Plain Base64 may contain '/', which would split the path, and '+' and '=', which have
    // meanings of their own in URLs.
    std::replace(id.begin(), id.end(), '+', '-');
    std::replace(id.begin(), id.end(), '/', '_');
    id.erase(std::remove(id.begin(), id.end(), '='), id.end());
    return id;
}

ControlIconDescriptor ControlServer::iconDescriptor(const std::string& kind, const std::string& key,
                                                    const std::optional<std::string>& tint) {
    IconAssetRequest request{kind, key, tint};
    if (const auto cached = iconDescriptorCache_.find(request); cached != iconDescriptorCache_.end()) {
        // Registered again even on a cache hit: buildState empties iconAssets_ but leaves this
        // cache, and iconResponse serves only ids found in iconAssets_.
        iconAssets_[cached->second.assetID] = request;
        return cached->second.descriptor;
    }
    const std::string id = iconAssetID(kind, key, tint);
    ControlIconDescriptor descriptor{.kind = kind, .key = key, .tint = tint, .assetPath = "/v1/icons/" + id + ".png"};
    iconAssets_[id] = request;
    // The request is moved from here, so the copy into iconAssets_ has to come first.
    iconDescriptorCache_.emplace(std::move(request), CachedIcon{id, descriptor});
    return descriptor;
}

// An icon chosen for the source wins, then the application's own icon, which takes no tint, then a
// standard symbol. System audio is kept out of the application branch and gets the desktop symbol.
ControlIconDescriptor ControlServer::sourceIcon(const PatchEndpoint& source, const GraphStore& patch) {
    if (source.iconKey) return iconDescriptor("custom", *source.iconKey, source.tintKey);
    constexpr const char* systemAudio = "fw.system-audio";
    if (source.kind == PatchEndpoint::Kind::app && source.uid != systemAudio)
        return iconDescriptor("application", source.uid, std::nullopt);
    const auto key = [&]() -> std::string {
        if (source.uid == systemAudio) return "desktopcomputer";
        const auto device = patch.inputDevice(source.uid);
        if (!device) return "questionmark.circle";
        std::string name = device->name;
        // The characters are taken as unsigned char because tolower is undefined for negative
        // values, which bytes of a UTF-8 name can be.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        const auto has = [&](const char* word) { return name.find(word) != std::string::npos; };
        // The first match decides, so the order counts: "Aggregate USB Mic" gives
        // square.on.square, and "USB Mic" gives cable.connector rather than mic.fill.
        if (has("blackhole") || has("ferrowave") || has("aggregate") || has("loopback")) return "square.on.square";
        if (has("usb")) return "cable.connector";
        if (has("mic") || has("shure") || has("mv7") || has("mikro")) return "mic.fill";
        return "waveform";
    }();
    return iconDescriptor("standard", key, source.tintKey);
}

// The fixed names are the symbols this server picks itself for sources, outputs, pairs, link
// groups and filters; a new one used there needs an entry here too. Curated symbols are appended
// without removing duplicates.
std::vector<std::string> ControlServer::standardIconKeys() {
    std::vector<std::string> keys{"waveform",         "desktopcomputer",     "questionmark.circle", "square.on.square",
                                  "cable.connector",  "mic.fill",            "speaker.wave.2.fill", "rectangle.split.2x1",
                                  "link",             "slider.horizontal.3"};
    for (const auto& curated : CuratedFilters::all()) keys.push_back(curated.symbol);
    return keys;
}

// The id is looked up, not decoded, so only icons described since the last full rebuild can be
// fetched. An unknown id, no icon provider and a failed drawing all give the same 404.
ControlHTTPResponse ControlServer::iconResponse(const std::string& assetID) {
    const auto found = iconAssets_.find(assetID);
    if (found != iconAssets_.end() && options_.icons) {
        const IconAssetRequest& r = found->second;
        // Drawn anew for every request: nothing keeps the bytes.
        if (auto png = options_.icons->pngData(r.kind, r.key, r.tint, 144))
            return ControlHTTPResponse{.status = 200, .headers = {{"Content-Type", "image/png"}},
                                       .body = std::string(png->begin(), png->end())};
    }
    return errorResponse(404, "icon_not_found", "The selected icon asset no longer exists.");
}

}  // namespace fw
