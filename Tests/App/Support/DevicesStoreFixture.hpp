// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/DeviceStore/ControlServers.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "App/Ducking/DuckCoordination.hpp"
#include "App/HardwareControl/HardwareDSPService.hpp"
#include "App/Hotkeys/HotkeyHookup.hpp"
#include "App/Shell/AppLifecycle.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Paths.hpp"

namespace fw::test {

/// Remembers what the device store asked of the duck coordinator, in order.
class RecordingDucking final : public DuckCoordination {
public:
    DuckPatches* devices = nullptr;
    std::vector<std::string> calls;
    void setDevices(DuckPatches* store) override { devices = store; }
    void migrateLegacy() override { calls.push_back("migrateLegacy"); }
    void refresh(bool retryUnavailable) override {
        calls.push_back(retryUnavailable ? "refresh(retry)" : "refresh");
    }
};

/// Records the hard exit instead of making it.
class RecordingLifecycle final : public AppLifecycle {
public:
    std::vector<int> exits;
    void exitImmediately(int status) override { exits.push_back(status); }
};

class RecordingHardwareDSP final : public HardwareDSPService {
public:
    int shutdowns = 0;
    void shutdown() override { ++shutdowns; }
};

/// A device store over the patch-store fixture: simulated hardware under virtual time with the driver
/// loaded, the data folder a fresh temporary one, and recording stand-ins for the duck coordinator,
/// the hardware-DSP service and the application's lifecycle.
class DevicesStoreTest : public GraphStoreTest {
protected:
    DevicesStoreServices storeServices() {
        return {services(), ducking, HotkeyHookup::none(), ControlServers::none(), hardwareDSP, lifecycle};
    }
    std::unique_ptr<DevicesStore> makeDevices(LaunchOptions launch = {}) {
        return std::make_unique<DevicesStore>(storeServices(), std::move(launch));
    }

    /// An empty stored patch.
    static PatchConfig named(const char* name) { return PatchConfig{.name = name}; }

    static std::filesystem::path devicesFile() { return Paths::applicationSupport() / "devices.json"; }
    static std::filesystem::path scenariosFile() { return Paths::applicationSupport() / "scenarios.json"; }
    /// Whether a copy set aside beside `file` holds `text`.
    static bool setAsideHolds(const std::filesystem::path& file, std::string_view text) {
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with(file.filename().string() + ".corrupt-") &&
                FileIO::readText(entry.path()) == text)
                return true;
        return false;
    }
    static void writeDevicesFile(std::string_view text) { FileIO::writeAtomically(devicesFile(), text); }
    static void writeDevicesFile(const std::vector<PatchConfig>& patches) {
        writeDevicesFile(JsonCoding::encode(patches).dump());
    }
    static std::optional<std::string> devicesFileText() { return FileIO::readText(devicesFile()); }
    /// The patches the file holds now.
    static std::vector<PatchConfig> storedPatches() {
        return JsonCoding::decode<std::vector<PatchConfig>>(Json::parse(devicesFileText().value()));
    }

    static std::vector<std::string> names(const DevicesStore& store) {
        std::vector<std::string> result;
        for (const auto& patch : store.devices()) result.push_back(patch->name());
        return result;
    }
    static std::vector<std::string> names(const std::vector<PatchConfig>& patches) {
        std::vector<std::string> result;
        for (const auto& patch : patches) result.push_back(patch.name);
        return result;
    }

    /// The names in the list the driver holds, in its order.
    std::vector<std::string> driverNames() const {
        std::vector<std::string> result;
        const auto config = hardware.driverConfiguration();
        const PlistValue* devices = config ? config->find("devices") : nullptr;
        if (!devices || !devices->array()) return result;
        for (const auto& entry : *devices->array())
            result.push_back(entry.find("name")->string().value_or(""));
        return result;
    }

    RecordingDucking ducking;
    RecordingHardwareDSP hardwareDSP;
    RecordingLifecycle lifecycle;
};

}  // namespace fw::test
