// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/SimulatedPlugIn.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "AudioUnits/AUAudioUnitBus.hpp"
#include "AudioUnits/AUAudioUnitBusArray.hpp"
#include "CoreAudio/PCMBuffer.hpp"
#include "AudioUnits/AudioUnit.hpp"

namespace fw {
namespace {

// Registers a simulated component whose loading succeeds, fails or never ends as its description
// asks, and builds the pass-through units it delivers. `install` hands the catalogue an
// instantiation callback; the callback constructs a SimulatedPlugInUnit, which works from its own
// copy of the description. Audio goes from the caller's pull block into the unit's input buffer
// and from there to the output list. Unit and render block share that buffer through
// PassThroughState, so render resources must be allocated before a render call can succeed. Busses
// and buffer all use the format below.
constexpr AudioFormat kFormat{48000, 2};

// What the render block shares with the unit; replaced only while no render call runs.
struct PassThroughState {
    // Null until allocateRenderResources and again after deallocateRenderResources; meanwhile
    // `render` answers `uninitialized`.
    std::unique_ptr<PCMBuffer> input;

    OSStatus render(AUAudioFrameCount frames, AudioBufferList* output, const AURenderPullInputBlock* pull,
                    AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp) noexcept {
        if (!pull || !*pull) return AUStatus::noConnection;
        if (!input) return AUStatus::uninitialized;
        // A block must fit the buffer, whose capacity was fixed when the resources were allocated.
        // Zero frames are refused with the same status.
        if (frames == 0 || frames > input->frameCapacity()) return AUStatus::tooManyFramesToProcess;
        input->setFrameLength(frames);
        // Pulls from input bus 0, the one input bus the unit has. A failed pull ends the call
        // before any output buffer is touched.
        if (const OSStatus status = (*pull)(flags, timestamp, frames, 0, input->mutableAudioBufferList());
            status != AUStatus::noErr)
            return status;
        if (!output) return AUStatus::noErr;
        const std::uint32_t bytes = frames * static_cast<std::uint32_t>(sizeof(float));
        for (std::uint32_t i = 0; i < output->numberBuffers; ++i) {
            AudioBuffer& out = output->buffers[i];
            // Output buffers beyond the input's channels repeat its last one: from stereo input,
            // four buffers get channels 0, 1, 1 and 1.
            const std::uint32_t source = std::min(i, input->channelCount() - 1);
            float* samples = input->floatChannelData()[source];
            // A buffer without memory is pointed at the unit's own samples, which the next render
            // overwrites and deallocation frees. One that already points there needs no copy, and
            // memcpy must not be given overlapping ranges.
            if (!out.data)
                out.data = samples;
            else if (out.data != samples)
                std::memcpy(out.data, samples, bytes);
            out.dataByteSize = bytes;
        }
        return AUStatus::noErr;
    }
};

class SimulatedPlugInUnit final : public AudioUnit {
public:
    SimulatedPlugInUnit(const AudioComponentDescription& description,
                        AudioComponentInstantiationOptions options, const SimulatedPlugIn& plugIn)
        : AudioUnit(description, options),
          plugIn_(plugIn),
          inputs_(AUAudioUnitBusType::input, {std::make_shared<AUAudioUnitBus>(kFormat)}),
          outputs_(AUAudioUnitBusType::output, {std::make_shared<AUAudioUnitBus>(kFormat)}),
          state_(std::make_shared<PassThroughState>()) {
        // Thrown after the base class and members are built, so the language destroys them again;
        // the callback in `install` catches the error and reports it.
        if (plugIn.load == SimulatedPlugIn::Load::throwsInConstruction)
            throw SimulatedPlugIn::constructionError();
        std::vector<std::shared_ptr<AUParameter>> parameters;
        for (const auto& p : plugIn.parameters) {
            parameters.push_back(AUParameterTree::createParameter(p.info));
            parameters.back()->setValue(p.initialValue);
        }
        setParameterTree(AUParameterTree::createTree(std::move(parameters)));
    }

    bool providesUserInterface() const override {
        return plugIn_.userInterface != SimulatedPlugIn::UserInterface::none;
    }

    void requestViewController(std::function<void(std::shared_ptr<AUViewController>)> completion) override {
        // The completion runs before this call returns. `promisedButNotDelivered` takes the null
        // branch although providesUserInterface answered true.
        if (plugIn_.userInterface == SimulatedPlugIn::UserInterface::delivered)
            completion(std::make_shared<AUViewController>("SimulatedPlugInViewController",
                                                          AUViewController::Size{400, 300}));
        else
            completion(nullptr);
    }

    AUAudioUnitBusArray& inputBusses() override { return inputs_; }
    AUAudioUnitBusArray& outputBusses() override { return outputs_; }
    double latency() const override { return plugIn_.latency; }

    void allocateRenderResources() override {
        AudioUnit::allocateRenderResources();
        // Sized by the maximum in force now; a later change of that maximum reaches `render` only
        // through a new allocation.
        state_->input = std::make_unique<PCMBuffer>(kFormat, maximumFramesToRender());
    }

    void deallocateRenderResources() override {
        state_->input.reset();
        AudioUnit::deallocateRenderResources();
    }

    AUInternalRenderBlock internalRenderBlock() override {
        // Captures the shared state, not the unit, so the block stays callable after the unit is
        // destroyed. The output bus number and the event list are ignored.
        return [state = state_](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp,
                                AUAudioFrameCount frames, std::int64_t, AudioBufferList* output,
                                const AURenderEvent*, const AURenderPullInputBlock* pull) {
            return state->render(frames, output, pull, flags, timestamp);
        };
    }

    std::vector<AUAudioUnitPreset> factoryPresets() const override {
        std::vector<AUAudioUnitPreset> presets;
        // A preset's number is its index in the description; setCurrentPreset relies on this to
        // find its values.
        for (std::size_t i = 0; i < plugIn_.factoryPresets.size(); ++i)
            presets.push_back({static_cast<std::int64_t>(i), plugIn_.factoryPresets[i].name});
        return presets;
    }

    void setCurrentPreset(const std::optional<AUAudioUnitPreset>& preset) override {
        AudioUnit::setCurrentPreset(preset);
        // The base class has been given the preset by now, whatever its number. Values are set
        // only for a number in range: with two factory presets, 1 applies the second, while 2 and
        // -1 change no parameter. Addresses the tree does not know are skipped.
        if (!preset || preset->number < 0 ||
            static_cast<std::size_t>(preset->number) >= plugIn_.factoryPresets.size())
            return;
        for (const auto& [address, value] :
             plugIn_.factoryPresets[static_cast<std::size_t>(preset->number)].values)
            if (AUParameter* parameter = parameterTree()->parameterWithAddress(address))
                parameter->setValue(value);
    }

private:
    SimulatedPlugIn plugIn_;
    AUAudioUnitBusArray inputs_;
    AUAudioUnitBusArray outputs_;
    std::shared_ptr<PassThroughState> state_;
};

}  // namespace

AUError SimulatedPlugIn::loadError() {
    return AUError::status(AUStatus::failedInitialization);
}

AUError SimulatedPlugIn::constructionError() {
    return AUError("SimulatedPlugIn", -1, "Plug-in ließ sich nicht erzeugen");
}

Subscription SimulatedPlugIn::install(SimulatedPlugIn plugIn) {
    // Copied before `plugIn` is moved from on the next line; the token needs it later to
    // unregister the component.
    const AudioComponentDescription description = plugIn.description;
    auto shared = std::make_shared<const SimulatedPlugIn>(std::move(plugIn));
    const bool added = AudioComponentManager::shared().registerComponent(
        description, shared->name, shared->version,
        [shared](const AudioComponentDescription& d, AudioComponentInstantiationOptions o,
                 const AudioComponentManager::InstantiationCompletion& done) {
            // `neverCompletes` returns without calling `done`, so the requester is left waiting.
            // `throwsInConstruction` goes on like `succeeds`, because the unit's constructor does
            // the throwing.
            switch (shared->load) {
                case Load::neverCompletes: return;
                case Load::deliversNothing: done(nullptr, nullptr); return;
                case Load::fails: done(nullptr, std::make_exception_ptr(loadError())); return;
                case Load::succeeds:
                case Load::throwsInConstruction: break;
            }
            std::shared_ptr<AudioUnit> unit;
            try {
                unit = std::make_shared<SimulatedPlugInUnit>(d, o, *shared);
            } catch (...) {
                done(nullptr, std::current_exception());
                return;
            }
            // Called outside the try block, so an exception from the completion itself cannot lead
            // to a second call of `done`.
            done(std::move(unit), nullptr);
        },
        shared->alsoListedUnder,
        AudioComponentDetails{shared->userInterface != UserInterface::none, shared->sandboxSafe, shared->location});
    // Thrown before a token exists, so the component registered earlier under these codes stays in
    // place.
    if (!added) throw std::logic_error("a component with these codes is registered already: " + shared->name);
    return Subscription([description] { AudioComponentManager::shared().unregisterComponent(description); });
}

}  // namespace fw
