// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/PatchEngine.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "AudioEngine/AudioEngine.hpp"
#include "AudioEngine/AudioSourceNode.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/MatrixMixerUnit.hpp"
#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Ducking/SinkDuckApplier.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Engine/OutputFanout.hpp"
#include "FerrowaveCore/Engine/MeterWindow.hpp"
#include "FerrowaveCore/Engine/PatchEngineError.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

namespace {

// The format that start() uses for the graph from the bus mixers on. Just two links differ: each
// source node reaches its bus mixer in its own format, and the matrix output gets a wider one when
// the outputs add up to three channels or more.
const AudioFormat kFormat48 = AudioFormat::standard(48000, 2);
constexpr std::string_view kClockUID = InputBridge::clockMasterUID;
// The smallest slice the engine's render resources are sized for, whatever the cycle.
constexpr int kMinimumRenderSlice = 1024;
// Frames of each output level, and of each buffer the AirPlay feeders get.
constexpr std::uint32_t kMeterFrames = 1024;

std::string bracketed(const std::vector<int>& values) {
    return "[" + fmt::format("{}", fmt::join(values, ", ")) + "]";
}

// Yields exactly one count per output: surplus entries are cut, absent ones become 2, values below
// 3 become 2 and values above 16 become 16. With four outputs, {1, 6, 32} becomes {2, 6, 16, 2}.
std::vector<int> normalisedCounts(const std::optional<std::vector<int>>& counts, std::size_t outputs) {
    std::vector<int> result = counts.value_or(std::vector<int>{});
    result.resize(outputs, 2);
    for (int& count : result) count = count < 3 ? 2 : std::min(count, 16);
    return result;
}

}  // namespace

// --- Construction ------------------------------------------------------------------------------------

PatchEngine::PatchEngine(std::vector<std::string> inputUIDs, std::vector<std::string> outputUIDs, Taps taps,
                         std::vector<std::vector<Unit>> busChains, std::vector<int> busAssignment, Unit matrixUnit,
                         std::optional<std::vector<MatrixRoute>> matrixRoutes,
                         std::optional<std::vector<int>> outputChannelCounts, std::set<std::string> excludedInputUIDs)
    : engine_(std::make_unique<AudioEngine>()),
      sumMixer_(std::make_shared<AudioMixerNode>()),
      matrixUnit_(std::move(matrixUnit)),
      masterMixer_(std::make_shared<AudioMixerNode>()),
      inputUIDs_(std::move(inputUIDs)),
      outputUIDs_(std::move(outputUIDs)),
      taps_(std::move(taps)),
      busChains_(std::move(busChains)),
      busAssignment_(std::move(busAssignment)),
      excludedInputUIDs_(std::move(excludedInputUIDs)),
      matrixRoutes_(std::move(matrixRoutes)),
      outputChannelCounts_(normalisedCounts(outputChannelCounts, outputUIDs_.size())) {
    // The bus count given to the bridge and the matrix comes from this vector, so at least one
    // chain must exist, even an empty one.
    if (busChains_.empty()) busChains_.emplace_back();
    // Room for a level of every channel the output tap can deliver.
    std::size_t channels = 0;
    // The counts are normalised by now. They were sized from outputUIDs_, the member, because the
    // parameter had already been moved from; that needs outputUIDs_ to stay declared before
    // outputChannelCounts_ in the class.
    for (int count : outputChannelCounts_) channels += static_cast<std::size_t>(count);
    outputMeter_ = std::make_shared<MeterBuffer>(std::max(channels, MeterBuffer::defaultCapacity));
}

// The UIDs and taps are copied on purpose: their sizes are read in the same argument list, where a
// move could have emptied them first. Two inputs and one tap give the assignment {0, 0, 0}, so
// every source lands on bus 0.
PatchEngine::PatchEngine(std::vector<std::string> inputUIDs, std::vector<std::string> outputUIDs, Taps taps,
                         std::vector<Unit> effects)
    : PatchEngine(inputUIDs, outputUIDs, taps, {std::move(effects)},
                  std::vector<int>(inputUIDs.size() + taps.size(), 0), nullptr, std::nullopt, std::nullopt, {}) {}

PatchEngine::PatchEngine(std::vector<std::string> inputUIDs, const std::string& outputUID, std::vector<Unit> effects)
    : PatchEngine(std::move(inputUIDs), std::vector<std::string>{outputUID}, {}, std::move(effects)) {}

PatchEngine::PatchEngine(const std::string& inputUID, const std::string& outputUID, std::vector<Unit> effects)
    : PatchEngine(std::vector<std::string>{inputUID}, outputUID, std::move(effects)) {}

PatchEngine::~PatchEngine() {
    // Owners stop the engine first; if one did not, nothing may keep running on what goes now.
    if (isStarted_ || isRunning_) stop();
    // Runs for every engine, even one that was never started or was just stopped, so its steps
    // must cope with a null bridge, empty lists and an output tap that is not installed.
    cleanUpFailedStart();
}

// A shared Loader walks the list with units.size() as its index. For two effects it instantiates
// pending[0], then pending[1], and at 2 == 2 builds the engine, which the receiver still has to
// start. An empty list completes before this function returns.
void PatchEngine::make(const std::string& inputUID, const std::string& outputUID,
                       const std::vector<AudioUnitDescriptor>& effects,
                       std::function<void(std::unique_ptr<PatchEngine>, std::exception_ptr)> completion) {
    // One after the other, as each arrives on the main queue.
    struct Loader : std::enable_shared_from_this<Loader> {
        std::string input, output;
        std::vector<AudioUnitDescriptor> pending;
        std::vector<Unit> units;
        std::function<void(std::unique_ptr<PatchEngine>, std::exception_ptr)> done;

        void next() {
            if (units.size() == pending.size()) {
                done(std::make_unique<PatchEngine>(input, output, std::move(units)), nullptr);
                return;
            }
            // The callback owns the loader through shared_from_this(). That keeps it alive once
            // make() has returned and its local pointer is gone; a bare this would dangle.
            pending[units.size()].instantiate(
                [self = shared_from_this()](std::shared_ptr<AudioUnit> unit, std::exception_ptr error) {
                    if (error || !unit) {
                        self->units.clear();
                        self->done(nullptr, error ? error
                                                  : std::make_exception_ptr(AudioUnitError::instantiationFailed(
                                                        self->pending[self->units.size()].name)));
                        return;
                    }
                    self->units.push_back(std::make_shared<AudioUnitNode>(std::move(unit)));
                    self->next();
                });
        }
    };
    auto loader = std::make_shared<Loader>();
    loader->input = inputUID;
    loader->output = outputUID;
    loader->pending = effects;
    loader->done = std::move(completion);
    loader->next();
}

void PatchEngine::makeMatrixMixer(std::function<void(Unit, std::exception_ptr)> completion) {
    // The mixer is looked up by its description in the next step, so its component has to be
    // registered first.
    MatrixMixerUnit::registerComponent();
    AudioUnit::instantiate(MatrixMixerUnit::description, AudioComponentInstantiationOptions::none,
                           [completion = std::move(completion)](std::shared_ptr<AudioUnit> unit, std::exception_ptr error) {
                               // The hop gives the caller one fixed queue, whichever thread the
                               // instantiation answers on. The node is built there too; without a
                               // unit the completion gets null together with the error.
                               DispatchQueue::main().async([completion, unit, error] {
                                   completion(unit ? std::make_shared<AudioUnitNode>(unit) : nullptr, error);
                               });
                           });
}

void PatchEngine::setOnAirPlayStateChange(std::function<void(const std::string&, AirPlaySinkFeeder::State)> callback) {
    // The callback is told on a feeder's queue but replaced from elsewhere, so whoever reads
    // onAirPlayStateChange_ has to hold this mutex as well.
    std::lock_guard lock(airPlayCallbackMutex_);
    onAirPlayStateChange_ = std::move(callback);
}

// A running sum giving each output's first channel in the matrix output: counts {2, 6, 2} yield
// {0, 2, 8}. The result pairs up with outputChannelCounts_ index by index.
std::vector<int> PatchEngine::targetOffsets() const {
    std::vector<int> offsets;
    int sum = 0;
    for (int count : outputChannelCounts_) {
        offsets.push_back(sum);
        sum += count;
    }
    return offsets;
}

// --- Start -------------------------------------------------------------------------------------------

void PatchEngine::setEngineDevice(AudioObjectID device) {
    const auto& unit = engine_->outputNode()->audioUnit();
    if (!unit) throw PatchEngineError::noOutputAudioUnit();
    // A refused device becomes an exception, so start() unwinds instead of playing into whatever
    // device the unit had before.
    const OSStatus status =
        unit->setProperty(AudioUnitProperty::currentDevice, AudioUnitScopes::global, 0, std::uint32_t{device});
    if (status != 0) throw PatchEngineError::couldNotSetDevice(status);
}

void PatchEngine::connectToMix(const std::shared_ptr<AudioNode>& node, std::size_t bus) {
    // With a matrix, bus i is simply input element i. The sum mixer hands out its own bus numbers,
    // so there the number recorded in sumMixerBuses_ is used, and it must have been recorded
    // before this call.
    if (matrixUnit_) {
        engine_->connect(node, matrixUnit_, 0, static_cast<std::uint32_t>(bus), kFormat48);
        return;
    }
    engine_->connect(node, sumMixer_, 0, sumMixerBuses_[bus], kFormat48);
}

// Works from the output backwards: the aggregate and the output unit's device, the capture bridge,
// the chains and mixer, then the tap and channel map. Only after that do the engine, the bridge
// and the feeders start, in that order. Whatever throws on the way passes through the cleanup at
// the end and reaches the caller.
void PatchEngine::start() {
    if (isStarted_) {
        FWLog::warn(FWLog::Category::engine, "PatchEngine.start() übersprungen — Instanz läuft bereits");
        return;
    }
    // Set before anything can fail, and the failure path leaves it set. The destructor therefore
    // still calls stop() on an engine whose start threw, and calling start() again on it only
    // logs.
    isStarted_ = true;
    fadingOut_ = false;
    try {
        // The output aggregate, clocked by the driver's clock unless it is itself an output.
        const bool clockIsOutput = std::find(outputUIDs_.begin(), outputUIDs_.end(), kClockUID) != outputUIDs_.end();
        // Empty when the clock device is already among the outputs, so it is not added to the
        // aggregate twice. The channel map gets the same value later and must agree with the
        // aggregate built here.
        engineClockUID_ = clockIsOutput ? std::nullopt : std::optional<std::string>(kClockUID);
        // The capture and the output aggregate run in one cycle where the hardware layer can.
        const std::string clockGroup = UUID::random().uuidString();
        aggregate_ = std::make_unique<AggregateDevice>(std::vector<std::string>{}, outputUIDs_, std::vector<std::string>{},
                                                       engineClockUID_, "Ferrowave Aggregate", true, clockGroup);
        if (tuning.ioBufferFrames >= 1)
            DeviceBufferSize::set(aggregate_->deviceID(), static_cast<std::uint32_t>(tuning.ioBufferFrames));
        // The size is read back because the device need not have taken the requested one; if it
        // cannot be read, the request or 512 is assumed, whichever is larger. 480 frames make a
        // cycle of 10 ms and a render size of 4 × 480 = 1920, while 128 frames would give 512 and
        // are raised to 1024.
        const int cycleFrames = DeviceBufferSize::get(aggregate_->deviceID()).value_or(std::max(tuning.ioBufferFrames, 512));
        ioCycle_ = fromSeconds(cycleFrames / kFormat48.sampleRate);
        // Render resources for a few of these cycles rather than the largest render there is: a device
        // that grows its cycle beyond them is rendered in slices.
        engine_->setMaximumFramesToRender(static_cast<std::uint32_t>(
            std::clamp(4 * cycleFrames, kMinimumRenderSlice, static_cast<int>(AudioEngine::maximumFramesToRender))));
        setEngineDevice(aggregate_->deviceID());
        if (const auto& unit = engine_->outputNode()->audioUnit()) {
            // The listener and its queued task hold a bare this, and the task may run after the
            // engine is gone. alive_ dies with the engine, so a failed lock() means this must not
            // be touched. The check is made on the main queue, where the engine is also released,
            // so the two cannot overlap.
            std::weak_ptr<Alive> alive = alive_;
            deviceListener_ = unit->addPropertyListener(AudioUnitProperty::currentDevice, [this, alive](auto, auto, auto) {
                DispatchQueue::main().async([this, alive] {
                    if (alive.lock()) reassertEngineDevice();
                });
            });
        }
        diagnostics_ = fmt::format("Aggregate {} · agg-out-streams {} · quellen {}+{} taps", aggregate_->deviceID(),
                                   bracketed(AudioDeviceLister::streamChannels(aggregate_->deviceID(), HALScope::output)),
                                   inputUIDs_.size(), taps_.size());

        // Echo cancellation: a tap of the loudspeaker's first stream is the reference.
        echoTap_.reset();
        // Stays empty until the bridge confirms below that cancellation runs, so a reference that
        // was merely asked for is not reported as active.
        activeEchoMicUID_.reset();
        std::optional<InputBridge::EchoReference> bridgeEcho;
        // The reference is used only if its microphone is one of this patch's inputs; otherwise it
        // is passed over without a log entry.
        if (echoReference) {
            const auto mic = std::find(inputUIDs_.begin(), inputUIDs_.end(), echoReference->micUID);
            // Speakers that are not there give no reference: a tap of them would only hear silence.
            if (mic != inputUIDs_.end() && !AudioDeviceLister::deviceID(echoReference->outputUID)) {
                FWLog::warn(FWLog::Category::engine, "Echo-Unterdrückung: Boxen " + echoReference->outputUID +
                                                         " nicht gefunden — Patch läuft ohne");
            } else if (mic != inputUIDs_.end()) {
                // Echo cancellation is optional: a ProcessTapError costs only the reference. Other
                // exceptions still end the start.
                try {
                    echoTap_ = ProcessTap::makeDeviceOutput(echoReference->outputUID, 0);
                    FWLog::info(FWLog::Category::engine, "Echo-Unterdrückung an: Mikro " + echoReference->micUID +
                                                             ", Boxen " + echoReference->outputUID);
                    // The bridge knows the microphone by its position in inputUIDs_, so the second
                    // input is 1.
                    bridgeEcho = InputBridge::EchoReference{static_cast<int>(mic - inputUIDs_.begin()), echoTap_->tapUID()};
                } catch (const ProcessTapError& error) {
                    FWLog::warn(FWLog::Category::engine, "Echo-Unterdrückung: Abgriff an " + echoReference->outputUID +
                                                             " scheiterte (" + error.description() + ") — Patch läuft ohne");
                }
            }
        }

        std::vector<std::string> tapUIDs;
        for (const auto& tap : taps_) tapUIDs.push_back(tap->tapUID());
        // The bus count passed here must be busChains_.size(), since the graph loop below takes
        // sourceNodes()[i] for each chain.
        auto bridge = std::make_unique<InputBridge>(inputUIDs_, tapUIDs, busAssignment_,
                                                    static_cast<int>(busChains_.size()), tuning, excludedInputUIDs_,
                                                    bridgeEcho, DuckBus::shared(), clockGroup);
        if (bridgeEcho && bridge->isEchoActive()) activeEchoMicUID_ = echoReference->micUID;
        // The stored settings go in before the bridge starts, so the first captured audio already
        // has them. An empty list leaves the bridge as it was constructed.
        if (!sourceGains_.empty()) bridge->setGains(sourceGains_);
        if (!sourceDucks_.empty()) bridge->setDucks(sourceDucks_);
        if (!sourceAGC_.empty()) bridge->setAGC(sourceAGC_);
        bridge_ = std::move(bridge);
        // A hardware layer without the property takes new programs without delay.
        if (!awaitedPrograms.empty())
            HAL::setPropertyData(bridge_->deviceID(), {HALSelector::aggregateAwaitedPrograms}, awaitedPrograms);

        // The mixing stage.
        const auto buses = static_cast<std::uint32_t>(busChains_.size());
        if (matrixUnit_) {
            engine_->attach(matrixUnit_);
            auto& matrix = *matrixUnit_->audioUnit();
            // connectToMix() uses one input element per bus, so the count is set before the loop
            // makes any connection.
            matrix.setProperty(AudioUnitProperty::elementCount, AudioUnitScopes::input, 0, buses);
            matrix.setProperty(AudioUnitProperty::elementCount, AudioUnitScopes::output, 0, std::uint32_t{1});
        } else {
            engine_->attach(sumMixer_);
        }
        liveChains_ = busChains_;
        sumMixerBuses_.clear();
        // Builds one strand per bus: with effects A and B it is source, mixer, A, B, mix. With an
        // empty chain, previous is still the mixer, which then feeds the mix directly.
        for (std::uint32_t i = 0; i < buses; ++i) {
            const auto& source = bridge_->sourceNodes()[i];
            engine_->attach(source);
            auto mixer = std::make_shared<AudioMixerNode>();
            engine_->attach(mixer);
            busMixers_.push_back(mixer);
            engine_->connect(source, mixer, source->format());
            std::shared_ptr<AudioNode> previous = mixer;
            for (const Unit& unit : busChains_[i]) {
                engine_->attach(unit);
                engine_->connect(previous, unit, kFormat48);
                // This flat list across all buses is what detachEverything() walks to free the
                // units for the next engine.
                effects_.push_back(unit);
                previous = unit;
            }
            // Asked anew for each bus, because the preceding connection has taken the last free
            // one. It must be stored before connectToMix() reads entry i.
            if (!matrixUnit_) sumMixerBuses_.push_back(sumMixer_->nextAvailableInputBus());
            connectToMix(previous, i);
        }

        // Has to come before the tap is installed, because whether there are feeders decides which
        // kind of tap is used.
        makeAirPlayFeeders();
        if (!airPlayFeeders_.empty()) diagnostics_ += fmt::format(" · airplay {}", airPlayFeeders_.size());

        // The output stage and its tap.
        std::shared_ptr<AudioNode> tapped;
        if (matrixUnit_) {
            int channels = 0;
            for (int count : outputChannelCounts_) channels += count;
            AudioFormat outputFormat = kFormat48;
            // The sum is at least 2 for any patch with an output. One stereo output keeps the
            // plain format, while counts {2, 2} make 4 channels and need a layout; its tag is the
            // discrete-in-order constant with the channel count in the low bits.
            if (channels >= 3) {
                const auto layout =
                    AudioChannelLayout::make(AudioChannelLayout::discreteInOrderTag | static_cast<std::uint32_t>(channels));
                if (!layout)
                    throw PatchEngineError::engineStartFailed(localizedFormat("Kein Channel-Layout für %d Client-Kanäle", channels));
                outputFormat = AudioFormat::standard(48000, *layout);
            }
            engine_->attach(masterMixer_);
            engine_->connect(matrixUnit_, masterMixer_, outputFormat);
            engine_->connect(masterMixer_, engine_->outputNode(), outputFormat);
            auto applier = std::make_unique<SinkDuckApplier>(targetOffsets(), outputChannelCounts_, 48000, DuckBus::shared());
            // The masks are in place before the notify is registered, so no render can meet an
            // applier without them.
            applier->setMasks(sinkDuckMasks_);
            // The notify holds a bare pointer to the applier, so the applier is kept in the member
            // once registration succeeds. On failure it is simply dropped, and the patch plays
            // without ducking at its outputs.
            if (const OSStatus status = matrixUnit_->audioUnit()->addRenderNotify(&SinkDuckApplier::renderNotify, applier.get());
                status != 0)
                FWLog::warn(FWLog::Category::engine,
                            fmt::format("Absenken: Render-Notify am Matrix-Ausgang fehlgeschlagen (Status {})", status));
            else
                sinkDuckApplier_ = std::move(applier);
            // Silent until configureMatrix() has set the volumes and crosspoints after the
            // engine's start; otherwise the matrix could be heard in an unconfigured state.
            masterMixer_->setOutputVolume(0);
            // The tap sits ahead of the mixer that applies outputVolume_, so turning the output
            // down does not lower what the meter and the feeders receive. The branch without a
            // matrix taps sumMixer_ for the same effect.
            tapped = matrixUnit_;
        } else {
            engine_->connect(sumMixer_, engine_->mainMixerNode(), kFormat48);
            engine_->mainMixerNode()->setOutputVolume(outputVolume_);
            tapped = sumMixer_;
        }
        // The tap block keeps the feeders and the meter; stop() removes it before either goes. With no
        // feeder the meter alone listens, and its levels are worked out as the audio renders.
        if (airPlayFeeders_.empty()) {
            auto window = std::make_shared<MeterWindow>(outputMeter_, tapped->outputFormat(0).channelCount, kMeterFrames);
            tapped->installRenderTap(0, [window](const AudioBufferList& data, std::uint32_t frames) { window->add(data, frames); });
        } else {
            tapped->installTap(0, kMeterFrames, std::nullopt, airPlayTap());
        }
        // Tells the cleanup that there is a tap to remove; a start that fails earlier leaves it
        // false.
        outputTapInstalled_ = true;

        applyOutputChannelMap();

        try {
            engine_->prepare();
            engine_->start();
        } catch (const AudioEngineError& error) {
            throw PatchEngineError::engineStartFailed(error.description());
        }
        if (matrixUnit_) {
            configureMatrix();
            masterMixer_->setOutputVolume(outputVolume_);
        }
        bridge_->start();
        for (const auto& feeder : airPlayFeeders_) feeder->start();
        diagnostics_ += " · bridge-in-streams " + bracketed(bridge_->inputStreamLayout()) + " · " + bridge_->expectedLayout();
        // Set only once everything plays, unlike isStarted_, which also covers an attempt that
        // failed.
        isRunning_ = true;
        listenForIORecovery();
    } catch (...) {
        cleanUpFailedStart();
        throw;
    }
}

void PatchEngine::applyOutputChannelMap() {
    // A single hardware output needs no channel map. Several outputs do, and so does a lone
    // AirPlay output.
    if (outputUIDs_.empty() || (outputUIDs_.size() == 1 && !outputUIDs_[0].starts_with("airplay:"))) return;
    const auto& unit = engine_->outputNode()->audioUnit();
    if (!unit) return;
    // With a matrix each output has its own run of channels, so the counts are passed along;
    // without one there is just the stereo mix to spread.
    const auto result = matrixUnit_
                            ? OutputFanout::applyLayout(*unit, outputUIDs_, outputChannelCounts_, {}, engineClockUID_)
                            : OutputFanout::apply(*unit, outputUIDs_, {}, engineClockUID_);
    // A failed map does not end the start: the patch goes on playing, and the failure is only
    // noted in the diagnostics.
    switch (result.kind) {
        case OutputFanout::Result::Kind::applied:
            diagnostics_ += fmt::format(" · Fan-out auf {} Ziele ({} HW-Kanäle)", result.targets, result.channels);
            break;
        case OutputFanout::Result::Kind::failed:
            diagnostics_ += fmt::format(" · ChannelMap fehlgeschlagen (Status {}) — nur erstes Ziel hört", result.status);
            break;
        case OutputFanout::Result::Kind::notNeeded: break;
    }
}

void PatchEngine::configureMatrix() {
    if (!matrixUnit_) return;
    auto& matrix = *matrixUnit_->audioUnit();
    matrix.setProperty(AudioUnitProperty::meteringMode, AudioUnitScopes::output, 0, std::uint32_t{1});
    matrix.setProperty(AudioUnitProperty::meteringMode, AudioUnitScopes::global, 0, std::uint32_t{1});
    // Master, input and output volumes all sit at 1, so the level of a route is decided by its
    // crosspoint alone.
    matrix.setParameter(MatrixMixerUnit::volumeParameter, AudioUnitScopes::global, MatrixMixerUnit::masterElement, 1.0f);
    const auto buses = static_cast<std::uint32_t>(busChains_.size());
    for (std::uint32_t i = 0; i < buses; ++i)
        matrix.setParameter(MatrixMixerUnit::enableParameter, AudioUnitScopes::input, i, 1.0f);
    // Enabling goes by bus, but input volumes go by channel, two to a bus: three buses have the
    // volumes 0 to 5, with bus 1 owning 2 and 3.
    for (std::uint32_t j = 0; j < 2 * buses; ++j)
        matrix.setParameter(MatrixMixerUnit::volumeParameter, AudioUnitScopes::input, j, 1.0f);
    int channels = 0;
    for (int count : outputChannelCounts_) channels += count;
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(channels); ++j)
        matrix.setParameter(MatrixMixerUnit::volumeParameter, AudioUnitScopes::output, j, 1.0f);
    applyCrosspoints();
}

void PatchEngine::cleanUpFailedStart() {
    // A start that failed part-way, or an engine released while started, must leave no listener and no
    // attached node behind: the units are shared with the next engine.
    if (engine_->isRunning()) engine_->stop();
    removeDeviceListener();
    // The engine has been stopped above, so no render is using the applier, and the matrix unit is
    // still attached.
    removeSinkDuckNotify();
    // Must pick the same node as start() did: the matrix if there is one, else the sum mixer.
    if (outputTapInstalled_) {
        (matrixUnit_ ? std::shared_ptr<AudioNode>(matrixUnit_) : std::shared_ptr<AudioNode>(sumMixer_))->removeTap(0);
        outputTapInstalled_ = false;
    }
    // The tap that feeds them is gone by now, so no audio arrives at a stopped feeder.
    for (const auto& feeder : airPlayFeeders_) feeder->stop();
    if (bridge_) bridge_->stop();
    detachEverything();
}

void PatchEngine::listenForIORecovery() {
    // Both aggregates: they share one node where the hardware layer can, but need not.
    std::weak_ptr<Alive> alive = alive_;
    // Registered on the main queue, so the token can be checked and the handler called directly,
    // without the extra hop the device listener needs.
    ioRecoveryListener_ = HAL::makePropertyListener([this, alive](std::span<const AudioObjectPropertyAddress>) {
        if (alive.lock()) ioRecoveriesChanged();
    });
    for (const AudioObjectID device : {aggregate_->deviceID(), bridge_->deviceID()}) {
        // If both aggregates report the same id, it is registered once, which also keeps the
        // removal to one call per device.
        if (std::find(ioRecoveryDevices_.begin(), ioRecoveryDevices_.end(), device) != ioRecoveryDevices_.end()) continue;
        // Only devices that accepted the listener are remembered. If the property is not
        // supported, the list stays empty and no recovery is reported.
        if (HAL::addPropertyListener(device, {HALSelector::ioRecoveries}, DispatchQueue::main(), ioRecoveryListener_) ==
            HALStatus::noError)
            ioRecoveryDevices_.push_back(device);
    }
}

void PatchEngine::ioRecoveriesChanged() {
    // One recovery of a node both aggregates share is told by both: it counts once.
    std::uint32_t recoveries = 0;
    for (const AudioObjectID device : ioRecoveryDevices_) {
        std::uint32_t count = 0;
        if (HAL::getProperty(device, {HALSelector::ioRecoveries}, count) == HALStatus::noError)
            recoveries = std::max(recoveries, count);
    }
    // If both devices tell of the first recovery, the first call reads 1 against 0 and reports it;
    // the second reads 1 against 1 and ends here. Failed reads count as 0 and end here too. A jump
    // from 1 to 3 is reported once.
    if (recoveries <= ioRecoveriesSeen_) return;
    ioRecoveriesSeen_ = recoveries;
    FWLog::warn(FWLog::Category::engine, "I/O neu erstellt: das Audiosystem hatte sie eingeplant, aber nicht ausgeführt");
    if (onIORecovered && isRunning_) onIORecovered();
}

void PatchEngine::removeDeviceListener() {
    // Removal names the same device, selector, queue and listener as the registration. Clearing
    // the list and resetting the id afterwards makes a second call harmless, as when the
    // destructor cleans up after stop().
    for (const AudioObjectID device : ioRecoveryDevices_)
        HAL::removePropertyListener(device, {HALSelector::ioRecoveries}, DispatchQueue::main(), ioRecoveryListener_);
    ioRecoveryDevices_.clear();
    if (!deviceListener_) return;
    if (const auto& unit = engine_->outputNode()->audioUnit()) unit->removePropertyListener(*deviceListener_);
    deviceListener_.reset();
}

void PatchEngine::removeSinkDuckNotify() {
    // The notify must go before the applier is released, since the render side holds its bare
    // address. The function and pointer have to be the pair given to addRenderNotify().
    if (sinkDuckApplier_ && matrixUnit_)
        matrixUnit_->audioUnit()->removeRenderNotify(&SinkDuckApplier::renderNotify, sinkDuckApplier_.get());
    sinkDuckApplier_.reset();
}

void PatchEngine::detachEverything() {
    for (const Unit& unit : effects_) engine_->detach(unit);
    effects_.clear();
    // Holds bare pointers to the effects of this run, so it is emptied along with them.
    silencedReported_.clear();
    for (const auto& mixer : busMixers_) engine_->detach(mixer);
    busMixers_.clear();
    // The source nodes belong to the bridge, so it must still exist here; it is null if the start
    // failed before the bridge was made.
    if (bridge_)
        for (const auto& source : bridge_->sourceNodes()) engine_->detach(source);
    // Mirrors start(): masterMixer_ is attached only together with a matrix, sumMixer_ only
    // without one.
    if (matrixUnit_) {
        engine_->detach(matrixUnit_);
        engine_->detach(masterMixer_);
    } else {
        engine_->detach(sumMixer_);
    }
}

}  // namespace fw
