// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/PipeWire/PipeWireProperties.hpp"

#include <spa/utils/dict.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "CoreAudio/CoreAudioTypes.hpp"

namespace fw::PipeWireProperties {
namespace {

// Turns the server's free-form string properties into typed answers about devices, volumes,
// channels and programs. A spa_dict is first copied into a sorted map; find() looks a key up
// there, and integer(), flag() and the classifiers build on it, so a missing key takes one path
// everywhere. Where several keys can answer, they are tried in a fixed order and the first usable
// one decides. Nothing is kept between calls, but the views find() returns point into the caller's
// map.
bool contains(std::string_view text, std::string_view part) {
    auto lower = [](std::string_view s) {
        std::string out(s);
        // The unsigned char parameter matters: std::tolower is undefined for negative values,
        // which bytes of UTF-8 text can be where char is signed.
        std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
        return out;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}

}  // namespace

Properties fromDict(const spa_dict* dict) {
    Properties properties;
    if (!dict) return properties;
    for (std::uint32_t i = 0; i < dict->n_items; ++i) {
        const spa_dict_item& item = dict->items[i];
        // An item lacking its key or value is skipped, since a std::string cannot be built from
        // null. When a key occurs twice, the later item wins.
        if (item.key && item.value) properties.insert_or_assign(item.key, item.value);
    }
    return properties;
}

// The view borrows the map's string, so it must not outlive the entry or a change to it.
std::optional<std::string_view> find(const Properties& properties, std::string_view key) {
    auto it = properties.find(key);
    if (it == properties.end()) return std::nullopt;
    return std::string_view(it->second);
}

std::optional<std::int64_t> integer(const Properties& properties, std::string_view key) {
    const auto text = find(properties, key);
    if (!text) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The number must fill the whole text: "48000" passes, while "48000 Hz", an empty value and
    // one too large for 64 bits all give none.
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

bool flag(const Properties& properties, std::string_view key) {
    const auto text = find(properties, key);
    return text && (*text == "true" || *text == "1");
}

DeviceClass deviceClass(const Properties& node) {
    const auto mediaClass = find(node, "media.class");
    if (!mediaClass) return DeviceClass::none;
    // Prefixes are compared so that longer classes count too: "Audio/Source/Virtual" is a source.
    // Streams such as "Stream/Output/Audio" match none.
    if (mediaClass->starts_with("Audio/Duplex")) return DeviceClass::duplex;
    if (mediaClass->starts_with("Audio/Sink")) return DeviceClass::sink;
    if (mediaClass->starts_with("Audio/Source")) return DeviceClass::source;
    return DeviceClass::none;
}

std::uint32_t transportType(const Properties& node, const Properties* device) {
    // The node's own value hides the device's, even when it is empty.
    auto either = [&](std::string_view key) -> std::optional<std::string_view> {
        if (auto value = find(node, key)) return value;
        if (device) return find(*device, key);
        return std::nullopt;
    };
    const std::string_view api = either("device.api").value_or("");
    const std::string_view name = find(node, "node.name").value_or("");
    // The tests run from the most specific to the vaguest and the first match returns, so a
    // Bluetooth node is never judged by the name tests below.
    if (api == "bluez5" || name.starts_with("bluez_")) {
        // LE Audio streams over the LC3 codec.
        if (contains(either("api.bluez5.codec").value_or(""), "lc3")) return HALTransport::bluetoothLE;
        return HALTransport::bluetooth;
    }
    if (api == "raop" || name.starts_with("raop_sink.") || find(node, "raop.ip")) return HALTransport::airPlay;
    if (flag(node, "node.virtual") || find(node, "factory.name") == "support.null-audio-sink")
        return HALTransport::virtualDevice;
    if (either("device.bus") == "usb" || name.find("usb-") != std::string_view::npos) return HALTransport::usb;
    for (const char* key : {"api.alsa.pcm.id", "device.profile.name", "device.profile.description", "node.name"})
        if (const auto value = either(key); value && contains(*value, "hdmi")) return HALTransport::hdmi;
    for (const char* key : {"api.alsa.pcm.id", "device.profile.description"})
        if (const auto value = either(key); value && contains(*value, "displayport")) return HALTransport::displayPort;
    return HALTransport::builtIn;
}

// The serial is used only for a nameless node: serial 57 gives "pipewire-node-57".
std::string uid(const Properties& node, std::uint32_t serial) {
    if (auto name = find(node, "node.name"); name && !name->empty()) return std::string(*name);
    return "pipewire-node-" + std::to_string(serial);
}

std::string displayName(const Properties& node, std::uint32_t serial) {
    for (const char* key : {"node.description", "node.nick"})
        if (auto value = find(node, key); value && !value->empty()) return std::string(*value);
    return uid(node, serial);
}

std::uint32_t declaredChannels(const Properties& node) {
    // A count outside 1 to 64 is ignored rather than clamped, and the position list is asked
    // instead.
    if (auto channels = integer(node, "audio.channels"); channels && *channels > 0 && *channels <= 64)
        return static_cast<std::uint32_t>(*channels);
    const auto position = find(node, "audio.position");
    if (!position) return 0;
    // "FL,FR" or "[ FL FR ]": count the names.
    std::uint32_t count = 0;
    bool inName = false;
    for (char c : *position) {
        const bool separator = c == ',' || c == ' ' || c == '[' || c == ']' || c == '\t';
        // A name is counted at its first character only: in "[ FL FR ]" the two F's raise the
        // count, the L and R do not, giving 2.
        if (!separator && !inName) ++count;
        inName = !separator;
    }
    return std::min<std::uint32_t>(count, 64);
}

float scalarFromLinear(float linear) {
    // Written as a negated comparison so that NaN, for which every comparison is false, ends here
    // as well as zero and negatives.
    if (!(linear > 0.0f)) return 0.0f;
    // A linear 0.125 shows as 0.5; linearFromScalar() cubes 0.5 back to 0.125. Gains above 1 are
    // capped, so they do not survive the round trip.
    return std::min(std::cbrt(linear), 1.0f);
}

float linearFromScalar(float scalar) {
    if (!(scalar > 0.0f)) return 0.0f;
    const float v = std::min(scalar, 1.0f);
    return v * v * v;
}

std::optional<Program> program(const Properties& stream, const Properties* client) {
    // Unlike the lookup in transportType(), an empty value here counts as missing, so the client's
    // is used.
    auto either = [&](std::string_view key) -> std::optional<std::string_view> {
        if (auto value = find(stream, key); value && !value->empty()) return value;
        if (client)
            if (auto value = find(*client, key); value && !value->empty()) return value;
        return std::nullopt;
    };
    std::optional<std::int64_t> pid = integer(stream, "application.process.id");
    if (!pid && client) pid = integer(*client, "application.process.id");
    if (!pid && client) pid = integer(*client, "pipewire.sec.pid");
    // The range check keeps the narrowing to 32 bits below from changing the value.
    if (!pid || *pid < 1 || *pid > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    Program p;
    p.pid = static_cast<std::int32_t>(*pid);
    // For each key the stream is asked before the client, and a better key on the client beats a
    // lesser one on the stream.
    for (const char* key : {"pipewire.access.portal.app_id", "application.id", "application.process.binary",
                            "application.name"})
        if (auto value = either(key)) {
            p.bundleID = std::string(*value);
            break;
        }
    p.name = std::string(either("application.name").value_or(p.bundleID));
    p.iconName = std::string(either("application.icon-name").value_or(either("application.icon_name").value_or("")));
    return p;
}

Side sideOf(std::string_view channel) {
    if (channel == "MONO" || channel.size() < 2) return Side::both;
    // The last letter decides, as in "RL" or "SR"; "FLC" and "FRC" end in C and are named
    // outright. "FC" and "LFE" fall through to both.
    if (channel.back() == 'L' || channel == "FLC") return Side::left;
    if (channel.back() == 'R' || channel == "FRC") return Side::right;
    return Side::both;
}

std::optional<std::string> nameInJSON(std::string_view json) {
    // With exceptions off, malformed text yields a discarded value, which is tested before use.
    const auto parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    const auto name = parsed.find("name");
    if (name == parsed.end() || !name->is_string()) return std::nullopt;
    return name->get<std::string>();
}

std::vector<std::int64_t> numbersInList(std::string_view list) {
    std::vector<std::int64_t> numbers;
    const char* p = list.data();
    const char* end = p + list.size();
    while (p < end) {
        if (*p < '0' || *p > '9') {
            ++p;
            continue;
        }
        std::int64_t value = 0;
        const auto result = std::from_chars(p, end, value);
        if (result.ec == std::errc()) numbers.push_back(value);
        // After a number the scan resumes behind its last digit, so "[ 44100 48000 ]" gives 44100,
        // then 48000. Digits that overflow are passed over in the same way without being added.
        p = result.ptr == p ? p + 1 : result.ptr;
    }
    return numbers;
}

}  // namespace fw::PipeWireProperties
