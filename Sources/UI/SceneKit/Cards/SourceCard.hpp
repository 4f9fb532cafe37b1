// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/PatchEndpoint.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "UI/SceneKit/Cards/NodeCard.hpp"

namespace fw {

class GraphStore;
struct PatchSnapshot;

/// One source of a patch as a card: what the patch's snapshot says about it, the values the card shows,
/// and the store operations its gestures call. Stateless; rebuilt whenever the store changes the source.
namespace SourceCard {

/// What the card reads of the patch for one source, taken at once.
struct Facts {
    PatchEndpoint endpoint;
    /// The source's place in the patch; its cable port is "src<index>.out".
    int index = 0;
    bool isRunning = false;
    /// The input device with the source's uid, when present.
    std::optional<AudioDevice> device;
    /// The program is running (program sources only).
    bool programRunning = false;
    /// The device has its own input volume (device sources only), and what it stands at.
    bool hardwareGain = false;
    std::optional<float> hardwareVolume;
    bool hardwareMuteSupport = false;
    bool hardwareMuted = false;
    bool playThruSupport = false;
    bool playThru = false;
    /// Input devices no source of the patch uses yet.
    std::vector<AudioDevice> replacements;
    std::shared_ptr<HardwareDSPStatusModel> hardwareDSP;
    /// The setting "gainTaperLinear" at this moment.
    bool linearTaper = false;
};

Facts gather(const PatchSnapshot& patch, const PatchEndpoint& endpoint, int index);

bool isSystemAudio(const Facts& facts);
bool isProgram(const Facts& facts);
int channelCount(const Facts& facts);
/// The device's input volume, 1 when the store has none.
float hardwareVolume(const Facts& facts);
bool isMissing(const Facts& facts);
bool isSplitView(const Facts& facts);
std::string title(const Facts& facts);
std::string subtitle(const Facts& facts);
std::string symbol(const Facts& facts);
QColor tint(const Facts& facts);
/// Per channel, left from `gainL`, right from `gainR`.
std::vector<double> lineFractions(const Facts& facts);
std::vector<double> colorScales(const Facts& facts);
std::vector<std::string> volumeTexts(const Facts& facts);
std::vector<std::string> volumeDecibelTexts(const Facts& facts);
/// The levels the meter shows: zeros while stopped or silent, one or two channels, divided by the
/// device's volume where it has one above 0.02.
std::vector<float> levels(const Facts& facts, const LevelModel& model);

/// One store operation a gesture calls, with its arguments after the source's uid.
struct StoreCall {
    enum class Operation { setInputVolume, setSourceGain, setSourceChannelGain };
    Operation operation;
    int channel = 0;
    float value = 0;
    friend bool operator==(const StoreCall&, const StoreCall&) = default;
};
/// A drag to fraction `f` of the meter, on one channel in split view: the device's volume up to 100 %
/// and the mix gain above it where the device has a volume, else the mix gain, through the taper and
/// the card's range.
std::vector<StoreCall> meterDrag(const Facts& facts, double f, std::optional<int> channel);
/// A double click: everything back to unity.
std::vector<StoreCall> meterReset(const Facts& facts);
void apply(GraphStore& store, const std::string& uid, const std::vector<StoreCall>& calls);
/// The same calls as a held drag makes them heard: the device's volume set, the gains previewed.
void preview(GraphStore& store, const std::string& uid, const std::vector<StoreCall>& calls);
/// The meter's fader: its position (a channel's in split view) turns what meterDrag() names, a double
/// click what meterReset() names.
HeldGain fader(const Facts& facts);

using Context = EndpointCardContext;

/// The endpoint card's inputs, its callbacks calling `store` (which they do not keep alive).
NodeCard::Input input(GraphStore& store, const Facts& facts, const Context& context);

}  // namespace SourceCard
}  // namespace fw
