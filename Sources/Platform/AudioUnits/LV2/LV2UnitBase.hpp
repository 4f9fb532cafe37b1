// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Accelerate/BypassCrossfade.hpp"
#include "AudioUnits/AUAudioUnitBusArray.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "AudioUnits/LV2/LV2PlugIns.hpp"
#include "AudioUnits/LV2/LV2RenderIO.hpp"

namespace fw {

/// What every LV2 unit's render keeps, wherever the plug-in runs: the bypass, the cleaned input, output
/// memory for a host that supplies none, and the bypass crossfade.
struct LV2RenderShell {
    enum class Heard { wet, dry };

    std::atomic<bool> bypassed{false};
    std::atomic<bool> prepared{false};
    std::uint32_t channels = 2;
    std::uint32_t maxFrames = 0;
    std::vector<float> input;     // maximumChannels × maxFrames
    std::vector<float> fallback;  // output memory for a host that supplies none
    BypassCrossfade bypassFade;

    /// Sizes the buffers for `frames` frames. Thread: while nothing renders.
    void size(std::uint32_t channelCount, std::uint32_t frames) {
        channels = channelCount;
        maxFrames = frames;
        input.assign(static_cast<std::size_t>(LV2RenderIO::maximumChannels) * frames, 0.0f);
        fallback.assign(static_cast<std::size_t>(LV2RenderIO::maximumChannels) * frames, 0.0f);
    }

    /// Pulls and cleans the input, lets `effect(block, frames)` fill the outputs, then silences a
    /// non-finite answer and crossfades the bypass. An effect that answers Heard::dry has put the input
    /// through itself and gets neither.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    template <class Effect>
    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, std::uint32_t frames,
                    AudioBufferList* output, const AURenderPullInputBlock* pull, Effect&& effect) noexcept {
        LV2RenderIO::Block block;
        if (const OSStatus status =
                LV2RenderIO::begin(block, prepared.load(std::memory_order_acquire), channels, maxFrames, flags, time,
                                   frames, output, pull, input.data(), fallback.data());
            status != AUStatus::noErr || block.channels == 0)
            return status;
        if (effect(block, frames) == Heard::dry) return AUStatus::noErr;
        LV2RenderIO::silenceUnlessFinite(block, frames);
        bypassFade.process(bypassed.load(std::memory_order_acquire), block.in, block.out, block.channels, frames);
        return AUStatus::noErr;
    }
};

class LV2ViewController;

/// The shell every LV2 unit shares, in process or hosted: one input and one output bus (48 kHz stereo
/// until a host connects another format), the parameter tree over the control ports' values (address =
/// port index), bypass, latency, the full state (the plug-in's URI and its own state as Turtle text),
/// the LV2 presets as factory presets, and the plug-in's own X11 interface as the unit's editor.
class LV2UnitBase : public AudioUnit {
public:
    static constexpr const char* stateURIKey = "lv2URI";
    static constexpr const char* statePlugInStateKey = "lv2State";

    ~LV2UnitBase() override;

    const std::string& plugInURI() const noexcept { return plugIn_->uri; }

    AUAudioUnitBusArray& inputBusses() override { return inputs_; }
    AUAudioUnitBusArray& outputBusses() override { return outputs_; }
    bool shouldBypassEffect() const override;
    /// Thread: any.
    void setShouldBypassEffect(bool bypass) override;
    bool rendersBypass() const override { return true; }
    double latency() const override;
    /// None while switched off (the plug-in then hears nothing and passes its input on); otherwise a
    /// plug-in does not say how long it sounds on, which the base's answer stands for.
    double tailTime() const override { return shouldBypassEffect() ? 0.0 : AudioUnit::tailTime(); }
    void setParameterTree(std::shared_ptr<AUParameterTree> tree) override;

    std::optional<PlistDictionary> fullState() const override;
    /// A state saved from another plug-in (its URI differs) changes nothing.
    bool setFullState(const std::optional<PlistDictionary>& state) override;
    std::vector<AUAudioUnitPreset> factoryPresets() const override;
    void setCurrentPreset(const std::optional<AUAudioUnitPreset>& preset) override;

    /// True when the plug-in has an interface this program can show (X11, on an X display).
    bool providesUserInterface() const override;
    /// The plug-in's own interface in a window of ours, or none when it cannot be shown here.
    /// Thread: main queue.
    void requestViewController(std::function<void(std::shared_ptr<AUViewController>)> completion) override;

protected:
    LV2UnitBase(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                std::shared_ptr<const LV2PlugInInfo> plugIn);

    /// Called once by the subclass's constructor: `shell` renders, `ports` holds one value per port
    /// index and lives as long as `shell`.
    void adopt(std::shared_ptr<LV2RenderShell> shell, std::atomic<float>* ports);

    const std::shared_ptr<const LV2PlugInInfo>& plugIn() const noexcept { return plugIn_; }
    LV2RenderShell& shell() const noexcept { return *shell_; }
    std::atomic<float>* ports() const noexcept { return ports_; }

    /// The plug-in's latency in frames, without the output format's rate.
    virtual double latencyFrames() const = 0;
    /// The plug-in's own state as Turtle text, where it keeps one. Thread: main queue.
    virtual std::optional<std::string> plugInState() const = 0;
    /// Restores a state text (port values and the plug-in's own state); false when the text cannot be
    /// read, and nothing was restored. Thread: main queue.
    virtual bool restorePlugInState(const std::string& text) = 0;

    AUAudioUnitBusArray inputs_;
    AUAudioUnitBusArray outputs_;

private:
    std::shared_ptr<const LV2PlugInInfo> plugIn_;
    std::shared_ptr<LV2RenderShell> shell_;
    std::atomic<float>* ports_ = nullptr;
    /// URI and label of each LV2 preset, in factory-preset order.
    std::vector<std::pair<std::string, std::string>> presets_;
};

}  // namespace fw
