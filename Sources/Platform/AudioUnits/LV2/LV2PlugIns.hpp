// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AudioUnits/AUParameter.hpp"
#include "AudioUnits/AUAudioUnitPreset.hpp"
#include "AudioUnits/AUParameterTree.hpp"
#include "AudioUnits/AudioComponent.hpp"
#include "Foundation/PlistValue.hpp"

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
    /// For an indexed control whose values are named: the name of each value from its minimum up.
    std::vector<std::string> valueNames;
};

/// A plug-in's own interface that this program can show: an X11 one drawn into a window of ours, or an
/// external one that opens a window of its own.
struct LV2UserInterface {
    std::string uri;
    std::string binaryPath;
    std::string bundlePath;
    bool external = false;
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
    /// Whether it has an interface of its own that this program can show (ownInterface).
    bool hasUserInterface = false;
    std::optional<LV2UserInterface> ownInterface;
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

/// The parameter tree of the plug-in's control inputs (address = port index) over `values`, one atomic
/// per port index that `owner` keeps alive: writes clamp to the port's range, a NaN changes nothing.
std::shared_ptr<AUParameterTree> makeParameterTree(const std::shared_ptr<const LV2PlugInInfo>& plugIn,
                                                   std::atomic<float>* values, std::shared_ptr<const void> owner);

/// Sets the control input `symbol` in `values` from a port value of a saved state (a float, double or
/// integer atom); anything else is passed over. Thread: not real time.
void setControlFromState(const LV2PlugInInfo& plugIn, std::atomic<float>* values, const char* symbol,
                         const void* value, std::uint32_t size, std::uint32_t type);

/// URI and label of each of the plug-in's presets, by label. Thread: any.
std::vector<std::pair<std::string, std::string>> presets(const LV2PlugInInfo& plugIn);

/// The factory presets of a unit with these presets, numbered from 0 in their order.
std::vector<AUAudioUnitPreset> factoryPresets(const std::vector<std::pair<std::string, std::string>>& presets);

/// Whether a full state may be restored into the plug-in `uri`: not when it was saved from another one.
bool mayRestore(const PlistDictionary& state, const std::string& uri);

/// The preset `presetURI` as state text (Turtle), or none. Thread: any.
std::optional<std::string> presetState(const std::string& presetURI);

/// Sets `values` from the port values in a state text; false when the text cannot be read. Thread: any.
bool applyPortValues(const LV2PlugInInfo& plugIn, const std::string& stateText, std::atomic<float>* values);

/// Whether a state text may be handed to the Turtle reader: at most 64 blank nodes and collections
/// within one another (the reader recurses into each) and no NUL byte. Thread: any.
bool isReadableStateText(std::string_view text);

/// The plug-ins discovery found but no slot can take, with the reason; empty before discovery ran.
/// Thread: any.
std::vector<LV2PlugInInfo> unusable();

}  // namespace LV2PlugIns
}  // namespace fw
