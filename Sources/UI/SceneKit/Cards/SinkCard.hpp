// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/PatchEndpoint.hpp"
#include "FerrowaveCore/AirPlay/AirPlaySinkFeeder.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "UI/SceneKit/Cards/OutputCard.hpp"

namespace fw {

class GraphStore;
struct PatchSnapshot;

/// One output of a patch as a card — a hardware output, an AirPlay speaker or the patch's own virtual
/// device: what the patch's snapshot says about it, the values the card shows and the store operations
/// its gestures call. Stateless; rebuilt whenever the store changes the output.
namespace SinkCard {

struct Facts {
    PatchEndpoint endpoint;
    /// The output's place among the shown outputs; its cable port is "out<index>.in".
    int index = 0;
    std::string patchName;
    bool isOwnDevice = false;
    bool isRunning = false;
    std::optional<AudioDevice> device;
    float mixGain = 1;
    /// The device has a volume of its own, and where it stands (1 when unknown).
    bool volumeSupport = false;
    float outputVolume = 1;
    bool hardwareMuted = false;
    bool airPlayPresent = false;
    std::string airPlayStatus;
    /// What the speaker last reported (waiting for sound before any report).
    AirPlaySinkFeeder::State airPlayState = AirPlaySinkFeeder::State::waitingForSound;
    bool ddcUnreachable = false;
    bool channelSplitSupport = false;
    std::vector<float> hardwareChannelVolumes;
    /// Output devices no output of the patch uses yet.
    std::vector<AudioDevice> replacements;
};

Facts gather(const PatchSnapshot& patch, const PatchEndpoint& endpoint, int index);

bool isAirPlay(const Facts& facts);
std::string fallbackName(const Facts& facts);
bool showsMissingWarning(const Facts& facts);
/// The retry pill's help while the speaker gave up (busy, or unreachable though listed) and will not
/// try again by itself for now; nothing otherwise.
std::optional<std::string> airPlayRetryHelp(const Facts& facts);
/// The line's volume: the device's own where it has one, else the output's mix gain.
float volume(const Facts& facts);
std::vector<float> channelVolumes(const Facts& facts);
/// Exactly two levels: the output's own, else the patch's; cut or filled with silence.
std::vector<float> levels(const Facts& facts, const LevelModel& model);
/// The meter's fader, its position the volume: the device's own where it has one, else the mix gain; in
/// split view a channel's, whose double click puts both channels back to unity when `channelView`.
HeldGain fader(const Facts& facts, bool channelView);

using Context = EndpointCardContext;

/// The output card's inputs, its callbacks calling `store` (which they do not keep alive).
OutputCard::Input input(GraphStore& store, const Facts& facts, const Context& context);

}  // namespace SinkCard
}  // namespace fw
