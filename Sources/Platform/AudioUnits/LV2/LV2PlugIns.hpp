// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AudioUnits/AUParameter.hpp"
#include "AudioUnits/AudioComponent.hpp"

typedef struct LilvPluginImpl LilvPlugin;

namespace fw {

/// One port of an LV2 plug-in, as the host connects it.
struct LV2Port {
    enum class Kind { audioInput, audioOutput, controlInput, controlOutput, atomInput, atomOutput, unconnected };
    Kind kind = Kind::unconnected;
    std::uint32_t index = 0;
    std::string symbol;
    /// For a control input: the parameter it becomes (address = port index) and its default.
    AUParameterInfo parameter;
    AUValue defaultValue = 0;
};

/// What discovery learnt of one installed LV2 plug-in.
struct LV2PlugInInfo {
    std::string uri;
    std::string name;
    /// The author, else the project's name, else the URI's host.
    std::string maker;
    std::string bundlePath;
    std::vector<LV2Port> ports;
    std::uint32_t audioInputs = 0;
    std::uint32_t audioOutputs = 0;
    std::optional<std::uint32_t> latencyPort;
    bool hasState = false;
    bool hasUserInterface = false;
    /// Why no filter slot can take it; empty when one can.
    std::string unusableReason;
    const LilvPlugin* plugin = nullptr;

    bool usable() const noexcept { return unusableReason.empty(); }
};

/// The installed LV2 plug-ins as the platform's catalogue of foreign effects.
namespace LV2PlugIns {

/// The component codes of the plug-in with `uri`: type 'aufx' and a 64-bit hash of the URI in subtype and
/// manufacturer, so that a stored patch names the same plug-in wherever it is installed. Never the
/// platform's or the program's own maker codes, never 0 (which a query reads as "any").
AudioComponentDescription componentDescription(const std::string& uri);

/// Every plug-in on the search path, usable or not, in the world's order. Thread: any (holds the
/// world's lock; may take a while).
std::vector<LV2PlugInInfo> scan();

/// Puts every usable plug-in into the component catalogue before its next lookup; the scan then runs on
/// the thread of that lookup (the loader or the catalogue queue). Once per process. Thread: any.
void enableDiscovery();

/// The plug-ins discovery found but no slot can take, with the reason; empty before discovery ran.
/// Thread: any.
std::vector<LV2PlugInInfo> unusable();

}  // namespace LV2PlugIns
}  // namespace fw
