// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <pipewire/pipewire.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "CoreAudio/CompanionDriver.hpp"
#include "CoreAudio/PipeWire/PipeWireBackendImpl.hpp"
#include "Foundation/DecodingError.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Json.hpp"

// The companion driver on PipeWire. Its plug-in folder is the user's PipeWire configuration folder
// (pipewire.conf.d): installing puts the driver's bundle there, with no administrator needed. Beside it,
// "ferrowave-driver.conf" keeps the configuration list in a comment, so the daemon reads nothing from it.
// The program makes the devices — the 16-channel clock device and one per entry of the list, each a null
// sink whose monitor hands back what is played to it — when it connects and whenever the daemon comes
// back; they outlive the program until the daemon restarts. So once the program is removed, a restart of
// the daemon leaves no device of ours, though the user's files stay. Restarting the audio server makes
// the devices anew from the bundle and the list, without restarting the daemon; writing the list writes
// the file and makes, renames (makes anew) and removes the devices at once.

namespace fw {
namespace {

constexpr std::string_view kConfigurationFile = "ferrowave-driver.conf";
constexpr std::string_view kConfigurationMarker = "# ferrowave-driver-configuration: ";
constexpr std::string_view kDriverKey = "ferrowave.driver";
constexpr std::string_view kDeviceKey = "ferrowave.driver.device";
constexpr std::string_view kVersionKey = "ferrowave.driver.version";

// The user's PipeWire configuration fragments, read at every start of the daemon.
std::filesystem::path fragmentFolder() {
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        config = std::filesystem::path(home ? home : "/") / ".config";
    }
    return config / "pipewire/pipewire.conf.d";
}

std::string positions() {
    std::string text = "[ FL FR";
    for (std::uint32_t channel = 2; channel < CompanionDriver::channels; ++channel)
        text += " AUX" + std::to_string(channel);
    return text + " ]";
}

/// A device of the driver: a 16-channel null sink, never chosen as a default while a device is there.
PipeWireGraph::Properties deviceProperties(const std::string& uid, const std::string& name,
                                           const std::optional<std::string>& version) {
    PipeWireGraph::Properties properties{{"factory.name", "support.null-audio-sink"},
                                         {PW_KEY_NODE_NAME, uid},
                                         {PW_KEY_NODE_DESCRIPTION, name},
                                         {PW_KEY_MEDIA_CLASS, "Audio/Sink"},
                                         {"audio.channels", std::to_string(CompanionDriver::channels)},
                                         {"audio.position", positions()},
                                         {PW_KEY_PRIORITY_SESSION, "1"},
                                         // Made anew on a rename: never suspended, as the session manager of
                                         // Debian 12 crashes on suspending a node that has gone.
                                         {"session.suspend-timeout-seconds", "0"}};
    if (uid == CompanionDriver::clockDeviceUID) {
        properties[std::string(kDriverKey)] = "true";
        if (version) properties[std::string(kVersionKey)] = *version;
    } else {
        properties[std::string(kDeviceKey)] = "true";
    }
    return properties;
}

}  // namespace

std::filesystem::path PipeWireBackend::plugInFolder() { return fragmentFolder(); }

std::filesystem::path PipeWireBackend::Impl::driverConfigurationFile() const {
    return fragmentFolder() / kConfigurationFile;
}

std::optional<std::string> PipeWireBackend::Impl::readDriverConfigurationFile() const {
    return FileIO::readText(driverConfigurationFile(), CompanionDriver::maxFileBytes);
}

bool PipeWireBackend::Impl::isDriverNode(const PipeWireGraph::Node& node) const {
    return PipeWireProperties::flag(node.properties, kDriverKey) ||
           PipeWireProperties::flag(node.properties, kDeviceKey);
}

std::optional<std::string> PipeWireBackend::Impl::driverVersion() const {
    return driverPlugIn != kAudioObjectUnknown ? loadedVersion : std::nullopt;
}

void PipeWireBackend::Impl::updateDriverPlugIn() {
    const std::string clockUID(CompanionDriver::clockDeviceUID);
    const PipeWireGraph::Node* clock = graph->nodeNamed(clockUID);
    const bool present = clock && PipeWireProperties::flag(clock->properties, kDriverKey);
    if (present) {
        const auto version = PipeWireProperties::find(clock->properties, kVersionKey);
        loadedVersion = version ? std::optional<std::string>(*version) : std::nullopt;
        driverNamesComing.erase(clockUID);
    }
    const PipeWireDevice* awaitedClock = deviceByUID(clockUID);
    const bool awaited = (awaitedClock && awaitedClock->awaiting) || clockPending || driverNamesComing.contains(clockUID);
    const bool loaded = present || (driverPlugIn != kAudioObjectUnknown && awaited);
    if (loaded && driverPlugIn == kAudioObjectUnknown) driverPlugIn = nextObjectID++;
    if (!loaded && driverPlugIn != kAudioObjectUnknown) {
        listeners.forget(driverPlugIn);
        driverPlugIn = kAudioObjectUnknown;
    }
}

void PipeWireBackend::Impl::loadDriverConfiguration(const std::optional<std::string>& text) {
    if (!text) return;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(kConfigurationMarker)) continue;
        nlohmann::json json;
        try {
            const std::string_view body = std::string_view(line).substr(kConfigurationMarker.size());
            json = JsonCoding::parseBounded<nlohmann::json>(body);
        } catch (const DecodingError&) {
            return;
        }
        if (!json.is_object() || !json.contains("devices") || !json["devices"].is_array()) return;
        PlistArray devices;
        for (const auto& entry : json["devices"])
            if (entry.is_object() && entry.value("uid", nlohmann::json()).is_string() &&
                entry.value("name", nlohmann::json()).is_string())
                devices.push_back(PlistDictionary{{"uid", entry["uid"].get<std::string>()},
                                                  {"name", entry["name"].get<std::string>()}});
        driverConfiguration = PlistValue(PlistDictionary{{"devices", std::move(devices)}});
        return;
    }
}

std::string PipeWireBackend::Impl::driverConfigurationText() const {
    const auto wanted = CompanionDriver::devices(driverConfiguration.value_or(PlistValue(PlistDictionary{})));
    nlohmann::json list = nlohmann::json::array();
    for (const auto& device : wanted) list.push_back({{"uid", device.uid}, {"name", device.name}});
    return "# Ferrowave's companion driver: the devices Ferrowave makes while it runs. The daemon reads nothing\n"
           "# here; installing, updating and removing the driver in Ferrowave keep this file.\n" +
           std::string(kConfigurationMarker) +
           nlohmann::json{{"devices", list}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool PipeWireBackend::Impl::writeDriverConfigurationFile() {
    try {
        FileIO::writeAtomically(driverConfigurationFile(), driverConfigurationText());
        return true;
    } catch (const std::exception&) {
        return false;  // the caller reports the write refused
    }
}

void PipeWireBackend::Impl::removeDriverNode(const PipeWireGraph::Node& node) {
    driverNamesGoing.insert(PipeWireProperties::uid(node.properties, node.serial));
    graph->destroyGlobal(node.id);
}

void PipeWireBackend::Impl::makeMissingDriverDevices() {
    if (!graph->isConnected()) return;
    std::erase_if(driverNamesGoing, [&](const std::string& uid) { return !graph->nodeNamed(uid); });
    std::erase_if(driverNamesComing, [&](const std::string& uid) { return graph->nodeNamed(uid) != nullptr; });
    auto make = [&](const std::string& uid, PipeWireGraph::Properties properties) {
        // A uid another node has is not the driver's to publish; one still going is made once it has gone.
        if (graph->nodeNamed(uid) || driverNamesComing.contains(uid)) return false;
        properties[PW_KEY_OBJECT_LINGER] = "true";
        pw_proxy* proxy = graph->createObject("adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, properties);
        if (!proxy) return false;
        driverProxies.push_back(proxy);
        driverNamesComing.insert(uid);
        return true;
    };
    const std::string clockUID(CompanionDriver::clockDeviceUID);
    if (clockPending && !driverNamesGoing.contains(clockUID)) {
        make(clockUID, deviceProperties(clockUID, std::string(CompanionDriver::clockDeviceName), clockVersion));
        clockPending = false;
    }
    // The list's devices are the loaded driver's: none without its clock.
    if (!graph->nodeNamed(clockUID) && !driverNamesComing.contains(clockUID)) return;
    const auto wanted = CompanionDriver::devices(driverConfiguration.value_or(PlistValue(PlistDictionary{})));
    for (const auto& device : wanted)
        if (!driverNamesGoing.contains(device.uid)) make(device.uid, deviceProperties(device.uid, device.name, std::nullopt));
}

void PipeWireBackend::Impl::publishDriverDevices(bool recreate) {
    if (!graph->isConnected()) return;
    const auto wanted = CompanionDriver::devices(driverConfiguration.value_or(PlistValue(PlistDictionary{})));
    // What no longer matches the list goes first, so that a device renamed is made anew under its uid.
    std::vector<const PipeWireGraph::Node*> going;
    for (const auto& [id, node] : graph->nodes()) {
        if (!PipeWireProperties::flag(node.properties, kDeviceKey)) continue;
        const std::string uid = PipeWireProperties::uid(node.properties, node.serial);
        const auto want = std::find_if(wanted.begin(), wanted.end(), [&](const auto& w) { return w.uid == uid; });
        if (recreate || want == wanted.end() || PipeWireProperties::displayName(node.properties, node.serial) != want->name)
            going.push_back(&node);
    }
    for (const PipeWireGraph::Node* node : going) removeDriverNode(*node);
    makeMissingDriverDevices();
}

void PipeWireBackend::Impl::loadInstalledDriver() {
    if (!graph->isConnected()) return;
    const auto bundle = CompanionDriver::findBundle(fragmentFolder());
    if (!bundle) return;
    const auto text = readDriverConfigurationFile();
    if (!driverConfiguration) loadDriverConfiguration(text);
    // A file an older version wrote makes the devices at every start of the daemon, with the program
    // there or not: it is written anew, keeping the list.
    if (text != driverConfigurationText()) writeDriverConfigurationFile();
    if (graph->nodeNamed(CompanionDriver::clockDeviceUID) || clockPending) return;
    // Installed and not loaded: the devices are made now, without the user asking for a restart.
    clockPending = true;
    clockVersion = bundle->version;
    log(false, "Treiber installiert, aber nicht geladen — seine Geräte werden angelegt");
    makeMissingDriverDevices();
}

void PipeWireBackend::restartAudioServer() {
    // Returns at once: the driver's devices are made anew as the daemon lets go of the old ones.
    if (impl_->refuseInsideIOBlock()) return;
    auto lock = impl_->graph->lock();
    Impl& i = *impl_;
    if (!i.graph->isConnected()) return;
    const auto bundle = CompanionDriver::findBundle(plugInFolder());
    if (!i.driverConfiguration) i.loadDriverConfiguration(i.readDriverConfigurationFile());
    // The driver unloads with its devices, then loads again from what the folder holds now.
    std::vector<const PipeWireGraph::Node*> going;
    for (const auto& [id, node] : i.graph->nodes())
        if (i.isDriverNode(node)) going.push_back(&node);
    for (const PipeWireGraph::Node* node : going) i.removeDriverNode(*node);
    if (!bundle) {
        i.clockPending = false;
        std::error_code ec;
        std::filesystem::remove(i.driverConfigurationFile(), ec);
        return;
    }
    i.writeDriverConfigurationFile();
    i.clockPending = true;
    i.clockVersion = bundle->version;
    i.makeMissingDriverDevices();
    i.flush();
}

}  // namespace fw
