// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct spa_dict;

/// How the PipeWire back end reads what the sound server says of its objects. The server's property
/// lists are free-form: any key may be missing or malformed, and every reading here has an answer for
/// that. Pure functions. Thread: any.
namespace fw::PipeWireProperties {

using Properties = std::map<std::string, std::string, std::less<>>;

Properties fromDict(const spa_dict* dict);

/// The value of `key`, if present.
std::optional<std::string_view> find(const Properties& properties, std::string_view key);
/// The value of `key` read as a whole number, if present and one.
std::optional<std::int64_t> integer(const Properties& properties, std::string_view key);
/// "true" or "1".
bool flag(const Properties& properties, std::string_view key);

/// Which kind of device a node is: a sink, a source or both (a virtual device that hands back what is
/// played to it).
enum class DeviceClass { none, sink, source, duplex };
DeviceClass deviceClass(const Properties& node);

/// The transport type code of a device node, from its own properties and those of the device it belongs
/// to (if known): Bluetooth, USB, HDMI, AirPlay, virtual, else built-in.
std::uint32_t transportType(const Properties& node, const Properties* device);

/// The node's uid (its name) and display name (description, else nick, else name).
std::string uid(const Properties& node, std::uint32_t serial);
std::string displayName(const Properties& node, std::uint32_t serial);

/// Channels a node declares, for when its ports are not known yet: audio.channels, else the number of
/// audio.position entries; 0 when it says neither.
std::uint32_t declaredChannels(const Properties& node);

/// The device volume as the desktop's mixer shows it (cubic) from the server's linear channel volume,
/// and back. Clamped to 0…1; a value that is not a number reads as 0.
float scalarFromLinear(float linear);
float linearFromScalar(float scalar);

/// Who a program stream belongs to, from its node's properties and those of its client (if known).
struct Program {
    std::int32_t pid = 0;
    /// The desktop-file id where the program states it, else its binary's name.
    std::string bundleID;
    std::string name;
    std::string iconName;
};
/// None when neither says which process it is.
std::optional<Program> program(const Properties& stream, const Properties* client);

/// Which side of a stereo pair a channel feeds: left (FL, RL, SL, …), right, or both (mono, centre,
/// anything unknown).
enum class Side { left, right, both };
Side sideOf(std::string_view channel);

/// The node name in a metadata value such as {"name":"alsa_output.pci"}; none when it names none.
std::optional<std::string> nameInJSON(std::string_view json);
/// The whole numbers in a list value such as "[ 44100 48000 ]" (the server's relaxed JSON).
std::vector<std::int64_t> numbersInList(std::string_view list);

}  // namespace fw::PipeWireProperties
