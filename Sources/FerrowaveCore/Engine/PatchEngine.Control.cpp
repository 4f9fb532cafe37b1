// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "AudioEngine/AudioEngine.hpp"
#include "AudioEngine/AudioSourceNode.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/MatrixMixerUnit.hpp"
#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "FerrowaveCore/Ducking/SinkDuckApplier.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"

// Live control of a running patch engine: settings, crosspoints, chain edits, tap swap, reads and stop.

namespace fw {

namespace {

using namespace std::chrono_literals;

const AudioFormat kFormat48 = AudioFormat::standard(48000, 2);

// The fade before a stop: long enough not to click, short enough not to be heard as a fade.
constexpr Duration kFadeOut = 5ms;
constexpr auto kFadeOutFrames = static_cast<std::uint32_t>(toSeconds(kFadeOut) * 48000);  // at the engine's rate
// A retiring engine is looked at this often once its fade and a cycle of silence could have played, and
// waited for at most this long beyond two I/O cycles: devices that stopped playing never finish a fade.
constexpr Duration kFadeOutLook = 1ms;
constexpr Duration kFadeOutMargin = 20ms;

// An engine between its fade and its stop, owned by the main-queue tasks that look after it.
struct Retirement {
    std::unique_ptr<PatchEngine> engine;
    std::function<void(Duration, Duration)> done;
    MonoTime began;
    MonoTime deadline;

    void finish() {
        if (!engine) return;
        engine->stop();
        const MonoTime stopped = Clock::now();
        engine.reset();
        const MonoTime released = Clock::now();
        if (done) done(stopped - began, released - stopped);
    }

    /// Every engine still fading out. Thread: main queue.
    static std::vector<std::weak_ptr<Retirement>>& all() {
        static std::vector<std::weak_ptr<Retirement>> retirements;
        return retirements;
    }

    static void lookAfter(std::shared_ptr<Retirement> retirement, Duration delay) {
        DispatchQueue::main().asyncAfter(delay, [retirement] {
            if (!retirement->engine) return;  // finished early, at the program's end
            if (retirement->engine->hasFadedOut() || Clock::now() >= retirement->deadline)
                retirement->finish();
            else
                lookAfter(retirement, kFadeOutLook);
        });
    }
};

}  // namespace

// --- Live settings -----------------------------------------------------------------------------------

void PatchEngine::setSourceGains(std::vector<float> gains) {
    // A gain that is no number is silence: the bridge plays what it is handed.
    for (float& gain : gains)
        if (!std::isfinite(gain)) gain = 0.0f;
    sourceGains_ = std::move(gains);
    if (bridge_) bridge_->setGains(sourceGains_);
}

void PatchEngine::setSourceDucks(std::vector<InputBridge::DuckSetting> ducks) {
    sourceDucks_ = std::move(ducks);
    if (bridge_) bridge_->setDucks(sourceDucks_);
}

void PatchEngine::setSinkDuckMasks(std::vector<std::uint64_t> masks) {
    sinkDuckMasks_ = std::move(masks);
    if (sinkDuckApplier_) sinkDuckApplier_->setMasks(sinkDuckMasks_);
}

void PatchEngine::setSourceAGC(std::vector<InputBridge::AGCSetting> settings) {
    sourceAGC_ = std::move(settings);
    if (bridge_) bridge_->setAGC(sourceAGC_);
}

void PatchEngine::setOutputVolume(float volume) {
    outputVolume_ = std::isfinite(volume) ? volume : 0.0f;
    volume = outputVolume_;
    if (!isRunning_) return;
    if (matrixUnit_)
        masterMixer_->setOutputVolume(volume);
    else
        engine_->mainMixerNode()->setOutputVolume(volume);
}

void PatchEngine::setIsBypassed(bool bypassed) {
    isBypassed_ = bypassed;
    for (const Unit& unit : effects_) unit->audioUnit()->setShouldBypassEffect(bypassed);
}

// --- Crosspoints -------------------------------------------------------------------------------------

void PatchEngine::applyMatrixRoutes(std::vector<MatrixRoute> routes) {
    matrixRoutes_ = std::move(routes);
    if (isRunning_ && matrixUnit_) applyCrosspoints();
}

void PatchEngine::applyCrosspoints() {
    if (!matrixUnit_) return;
    auto& matrix = *matrixUnit_->audioUnit();
    const int buses = static_cast<int>(busChains_.size());
    const int targets = static_cast<int>(outputUIDs_.size());
    const std::vector<int> offsets = targetOffsets();
    std::size_t channels = 0;
    for (int count : outputChannelCounts_) channels += static_cast<std::size_t>(count);
    const std::size_t inputs = 2 * static_cast<std::size_t>(buses);

    // The whole matrix is worked out first and only the crosspoints that change are written: a render
    // between two writes then never hears a matrix cleared for the new routes.
    std::vector<float> wanted(inputs * channels, 0.0f);
    // Places are reckoned in 64 bits without a sign: any pair a route names lands beyond the matrix, never
    // before it, and is passed over. A gain that is no number is silence.
    auto set = [&](std::uint64_t in, std::uint64_t out, float gain) {
        if (in >= inputs || out >= channels) return;
        wanted[in * channels + out] = std::isfinite(gain) ? gain : 0.0f;
    };
    if (!matrixRoutes_) {
        for (int b = 0; b < buses; ++b)
            for (int t = 0; t < targets; ++t) {
                const auto first = static_cast<std::uint64_t>(offsets[static_cast<std::size_t>(t)]);
                set(2 * static_cast<std::uint64_t>(b), first, 1.0f);
                set(2 * static_cast<std::uint64_t>(b) + 1, first + 1, 1.0f);
            }
    } else {
        for (const MatrixRoute& route : *matrixRoutes_) {
            const int b = route.busIndex, t = route.targetIndex;
            if (b < 0 || b >= buses || t < 0 || t >= targets) continue;
            const auto first = static_cast<std::uint64_t>(offsets[static_cast<std::size_t>(t)]);
            const auto width = static_cast<std::uint64_t>(outputChannelCounts_[static_cast<std::size_t>(t)]);
            const std::uint64_t c = first + 2 * static_cast<std::uint64_t>(std::max(route.targetPair, 0));
            if (c + 1 >= first + width) continue;
            const std::uint64_t left = 2 * static_cast<std::uint64_t>(b);
            using Channel = MatrixRoute::Channel;
            if (route.fromChannel == Channel::both && route.toChannel == Channel::both) {
                set(left, c, route.gain);
                set(left + 1, c + 1, route.gain);
                continue;
            }
            std::vector<std::uint64_t> ins, outs;
            if (route.fromChannel != Channel::right) ins.push_back(left);
            if (route.fromChannel != Channel::left) ins.push_back(left + 1);
            if (route.toChannel != Channel::right) outs.push_back(c);
            if (route.toChannel != Channel::left) outs.push_back(c + 1);
            for (std::uint64_t in : ins)
                for (std::uint64_t out : outs) set(in, out, route.gain);
        }
    }
    for (std::size_t in = 0; in < inputs; ++in)
        for (std::size_t out = 0; out < channels; ++out) {
            const auto element = static_cast<AudioUnitElement>(in) << 16 | static_cast<AudioUnitElement>(out);
            const float gain = wanted[in * channels + out];
            AUValue current = 0;
            const OSStatus read = matrix.getParameter(MatrixMixerUnit::volumeParameter, AudioUnitScopes::global, element, current);
            if (read != 0 || current != gain)
                matrix.setParameter(MatrixMixerUnit::volumeParameter, AudioUnitScopes::global, element, gain);
        }
}

// --- Chain edits and taps ----------------------------------------------------------------------------

bool PatchEngine::removeChainUnit(const Unit& unit) {
    if (!isRunning_ || !unit) return false;
    for (std::size_t i = 0; i < liveChains_.size(); ++i) {
        auto& chain = liveChains_[i];
        const auto it = std::find(chain.begin(), chain.end(), unit);
        if (it == chain.end()) continue;
        const std::size_t j = static_cast<std::size_t>(it - chain.begin());
        const std::shared_ptr<AudioNode> previous =
            j == 0 ? std::shared_ptr<AudioNode>(busMixers_[i]) : std::shared_ptr<AudioNode>(chain[j - 1]);
        unit->audioUnit()->setShouldBypassEffect(true);
        // The connection around the unit replaces both of the unit's own in one change of the graph, so
        // no render finds the chain open; detaching then lets go of a node that nothing reaches.
        if (j + 1 == chain.size())
            connectToMix(previous, i);
        else
            engine_->connect(previous, chain[j + 1], kFormat48);
        engine_->detach(unit);
        chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(j));
        effects_.erase(std::remove(effects_.begin(), effects_.end(), unit), effects_.end());
        silencedReported_.erase(unit.get());
        return true;
    }
    return false;
}

void PatchEngine::reportSilencedUnits() {
    for (const Unit& node : effects_) {
        const auto& unit = node->audioUnit();
        if (!unit || unit->silencedRenders() == 0 || !silencedReported_.insert(node.get()).second) continue;
        // The component is named "<maker>: <effect>"; the effect is what the user knows.
        const std::string& component = unit->componentName();
        const auto colon = component.find(": ");
        FWLog::warn(FWLog::Category::engine,
                    fmt::format("Filter {} rechnete ungültige Werte — stumm geschaltet und zurückgesetzt",
                                colon == std::string::npos ? component : component.substr(colon + 2)));
    }
}

bool PatchEngine::replaceTaps(Taps taps) {
    if (!isRunning_ || !bridge_) return false;
    std::vector<std::string> uids;
    for (const auto& tap : taps) uids.push_back(tap->tapUID());
    if (!bridge_->replaceTaps(uids)) return false;
    taps_ = std::move(taps);
    return true;
}

// --- Reads -------------------------------------------------------------------------------------------

std::vector<float> PatchEngine::inputLevels() const { return bridge_ ? bridge_->sourceLevels() : std::vector<float>{}; }

std::vector<float> PatchEngine::tapLevels() const {
    const auto levels = inputLevels();
    const std::size_t wanted = 2 * taps_.size();
    if (levels.size() <= wanted) return levels;
    return {levels.end() - static_cast<std::ptrdiff_t>(wanted), levels.end()};
}

float PatchEngine::inputLevel() const {
    const auto levels = inputLevels();
    return levels.empty() ? 0.0f : *std::max_element(levels.begin(), levels.end());
}

std::vector<float> PatchEngine::outputLevels() const {
    auto levels = outputMeter_->read();
    if (matrixUnit_ && levels.size() >= 3) levels.resize(2);
    return levels;
}

std::vector<float> PatchEngine::outputLevelsAll() const { return outputMeter_->read(); }

float PatchEngine::outputLevel() const {
    const auto levels = outputMeter_->read();
    return levels.empty() ? 0.0f : *std::max_element(levels.begin(), levels.end());
}

std::string PatchEngine::liveDiagnostics() const {
    return diagnostics_ + " · bridge[" + (bridge_ ? bridge_->debugState() : std::string("-")) + "]";
}

std::int64_t PatchEngine::captureCallCount() const { return bridge_ ? bridge_->captureCallCount() : -1; }

std::optional<InputBridge::RingProgress> PatchEngine::ringProgress() const {
    if (!bridge_) return std::nullopt;
    return bridge_->ringProgress();
}

// --- Stop --------------------------------------------------------------------------------------------

void PatchEngine::stop() {
    isStarted_ = false;
    if (!isRunning_) return;
    removeDeviceListener();
    if (bridge_) {
        bridge_->stop();
        for (const auto& source : bridge_->sourceNodes()) engine_->detach(source);
        bridge_.reset();
    }
    echoTap_.reset();
    activeEchoMicUID_.reset();
    if (outputTapInstalled_) {
        (matrixUnit_ ? std::shared_ptr<AudioNode>(matrixUnit_) : std::shared_ptr<AudioNode>(sumMixer_))->removeTap(0);
        outputTapInstalled_ = false;
    }
    for (const auto& feeder : airPlayFeeders_) feeder->stop();
    airPlayFeeders_.clear();
    engine_->stop();
    removeSinkDuckNotify();
    detachEverything();
    outputMeter_->update(std::span<const float>());
    aggregate_.reset();
    isRunning_ = false;
}

void PatchEngine::fadeOut() {
    // A retiring engine lets its output device go: starting it again would undo the fade.
    fadingOut_ = true;
    removeDeviceListener();
    if (!isRunning_) return;
    if (const auto& unit = engine_->outputNode()->audioUnit()) unit->fadeOut(kFadeOutFrames);
}

bool PatchEngine::hasFadedOut() const {
    const auto& unit = engine_->outputNode()->audioUnit();
    return !isRunning_ || !unit || unit->isFadedOut();
}

void PatchEngine::retire(std::unique_ptr<PatchEngine> engine, std::function<void(Duration, Duration)> done) {
    if (!engine) {
        if (done) done({}, {});
        return;
    }
    const MonoTime now = Clock::now();
    auto retirement = std::make_shared<Retirement>(
        Retirement{std::move(engine), std::move(done), now, now + kFadeOutMargin});
    PatchEngine& retiring = *retirement->engine;
    retirement->deadline += 2 * retiring.ioCycle_;
    const Duration firstLook = kFadeOut + retiring.ioCycle_;
    retiring.fadeOut();
    if (retiring.hasFadedOut()) {
        retirement->finish();
        return;
    }
    auto& all = Retirement::all();
    std::erase_if(all, [](const auto& r) { return r.expired(); });
    all.push_back(retirement);
    Retirement::lookAfter(std::move(retirement), firstLook);
}

void PatchEngine::finishRetirements() {
    for (const auto& weak : std::exchange(Retirement::all(), {}))
        if (const auto retirement = weak.lock()) retirement->finish();
}

// --- The output device ---------------------------------------------------------------------------------

void PatchEngine::reassertEngineDevice() {
    // Only a running engine defends its output; a discarded or failed one must not come back to life.
    const auto& unit = engine_->outputNode()->audioUnit();
    if (!isStarted_ || !isRunning_ || fadingOut_ || !aggregate_ || !unit) return;
    AudioUnitPropertyValue value;
    if (unit->getProperty(AudioUnitProperty::currentDevice, AudioUnitScopes::global, 0, value) != 0) return;
    const auto current = std::get<std::uint32_t>(value);
    if (current == aggregate_->deviceID()) return;
    FWLog::warn(FWLog::Category::engine, fmt::format("Output-Unit wurde auf Gerät {} umgehängt — zurück auf Patch-Aggregat {}",
                                                     current, aggregate_->deviceID()));
    try {
        setEngineDevice(aggregate_->deviceID());
        applyOutputChannelMap();
        if (!engine_->isRunning()) engine_->start();
    } catch (const std::exception& error) {
        FWLog::warn(FWLog::Category::engine,
                    std::string("Output-Unit zurückhängen scheiterte (") + error.what() + ") — Stall-Watchdog übernimmt");
        return;
    }
    FWLog::info(FWLog::Category::engine,
                std::string("Output-Unit zurück auf Patch-Aggregat, Engine läuft=") + (engine_->isRunning() ? "true" : "false"));
}

}  // namespace fw
