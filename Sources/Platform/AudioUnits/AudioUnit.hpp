// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "AudioUnits/AUAudioUnitBusArray.hpp"
#include "AudioUnits/AUAudioUnitPreset.hpp"
#include "AudioUnits/AUParameterTree.hpp"
#include "AudioUnits/AURenderTypes.hpp"
#include "AudioUnits/AUViewController.hpp"
#include "AudioUnits/AudioUnitProperties.hpp"
#include "AudioUnits/AudioComponentManager.hpp"
#include "Foundation/PlistValue.hpp"

namespace fw {

/// An audio unit: the base class of every effect the program runs, the built-in units as well as the
/// platform's and other makers' plug-ins. Units are made through instantiate() from a registered
/// component and shared as std::shared_ptr; the object itself is the unit's identity.
///
/// A subclass builds its buses, its parameter tree and its render state in its constructor, overrides
/// the accessors it changes and supplies internalRenderBlock(). Everything but render() runs on the
/// thread that owns the unit (the main queue, once the unit is delivered); allocation and deallocation
/// must not overlap a render call.
class AudioUnit {
public:
    using InstantiationCompletion = AudioComponentManager::InstantiationCompletion;

    /// Keys of the base class's full state; subclasses add their own keys to the same dictionary.
    static constexpr const char* stateTypeKey = "type";
    static constexpr const char* stateSubTypeKey = "subtype";
    static constexpr const char* stateManufacturerKey = "manufacturer";
    static constexpr const char* stateVersionKey = "version";
    /// Dictionary: decimal parameter address → value.
    static constexpr const char* stateParametersKey = "parameters";

    /// Maximum frames per render call unless the host or the unit sets another.
    static constexpr AUAudioFrameCount defaultMaximumFramesToRender = 4096;

    /// Subclasses throw what stops their construction (AUError or their own error); instantiate()
    /// hands it to the caller unchanged. Thread: the loader queue (instantiate) or the caller.
    AudioUnit(const AudioComponentDescription& componentDescription,
              AudioComponentInstantiationOptions options);
    virtual ~AudioUnit();
    AudioUnit(const AudioUnit&) = delete;
    AudioUnit& operator=(const AudioUnit&) = delete;

    /// Registers `Unit` (constructible from a description and options) as the component `description`
    /// with `name` ("<maker>: <effect>"). False when a component with these codes is registered already.
    /// Thread: any.
    template <typename Unit>
    static bool registerSubclass(const AudioComponentDescription& description, const std::string& name,
                                 std::uint32_t version);

    /// Makes a unit of the first registered component that `description` matches and hands it, or the
    /// error, to `completion`: AUError (invalidComponentID) when nothing matches, else whatever the
    /// component's construction threw, unchanged. `completion` runs on the loader queue or on the
    /// thread the component answers from, never before instantiate() returns, at most once; a component
    /// that never answers never calls it, and one that answers with neither unit nor error passes that on.
    /// Thread: any.
    static void instantiate(const AudioComponentDescription& description,
                            AudioComponentInstantiationOptions options, InstantiationCompletion completion);

    // --- Identity (set from the component by instantiate()) --------------------------------------------

    const AudioComponentDescription& componentDescription() const noexcept { return description_; }
    /// "<maker>: <effect>"; empty for a unit that was not made through instantiate().
    const std::string& componentName() const noexcept { return componentName_; }
    const std::string& audioUnitName() const noexcept { return audioUnitName_; }
    const std::string& manufacturerName() const noexcept { return manufacturerName_; }
    std::uint32_t componentVersion() const noexcept { return componentVersion_; }
    /// False for a unit instantiated with loadOutOfProcess.
    bool isLoadedInProcess() const noexcept { return loadedInProcess_; }

    // --- Editor ----------------------------------------------------------------------------------------

    /// Whether the unit announces an editor of its own. The base: no.
    virtual bool providesUserInterface() const;
    /// Delivers the unit's editor, or none, to `completion`, once, on any thread. The base delivers
    /// none at once. Thread: main queue.
    virtual void requestViewController(std::function<void(std::shared_ptr<AUViewController>)> completion);

    // --- Buses and rendering ---------------------------------------------------------------------------

    /// The base has no buses. Thread: main queue.
    virtual AUAudioUnitBusArray& inputBusses();
    virtual AUAudioUnitBusArray& outputBusses();

    AUAudioFrameCount maximumFramesToRender() const noexcept;
    /// Takes effect at the next allocation. Thread: main queue.
    void setMaximumFramesToRender(AUAudioFrameCount frames) noexcept;

    /// Whether the unit can render into the buffers it reads its input from. The base: no.
    virtual bool canProcessInPlace() const;
    /// The base keeps the flag in an atomic; units that bypass in their render state override both.
    virtual bool shouldBypassEffect() const;
    virtual void setShouldBypassEffect(bool bypass);
    /// Whether the unit's own render passes its input through while bypassed (crossfading, its state
    /// kept running); otherwise the host bypasses it. The base: no. Thread: any.
    virtual bool rendersBypass() const { return false; }
    /// Seconds of delay the unit adds. The base: 0.
    virtual double latency() const;
    /// Seconds its output may go on sounding, or its state go on moving, once its input has fallen
    /// silent, at its current settings; infinity when it cannot say. A host that stops rendering a
    /// silent graph waits this long first. The base: infinity. Thread: any.
    virtual double tailTime() const;
    /// Render calls whose output was not finite, silenced with the unit's state reset, since the unit was
    /// made: the render thread counts them, the main queue tells the user. The base: 0. Thread: any.
    virtual std::uint64_t silencedRenders() const { return 0; }

    /// Prepares rendering and takes the unit's render block. The base throws AUError
    /// (failedInitialization) when maximumFramesToRender() is 0; subclasses call it first and then size
    /// their buffers for maximumFramesToRender(). Thread: main queue.
    virtual void allocateRenderResources();
    /// Subclasses free their buffers, then call the base. Thread: main queue.
    virtual void deallocateRenderResources();
    bool renderResourcesAllocated() const noexcept { return allocated_.load(std::memory_order_acquire); }

    /// The unit's render routine, taken once per allocation. It should capture the unit's render state,
    /// not the unit. Thread: main queue.
    virtual AUInternalRenderBlock internalRenderBlock() = 0;

    /// The host's render call: answers AUStatus::uninitialized before allocation and
    /// AUStatus::tooManyFramesToProcess above the maximum frames of the allocation, else runs the
    /// render block taken at allocation. `pullInputBlock` may be null (nothing connected).
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    OSStatus render(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                    AUAudioFrameCount frameCount, std::int64_t outputBusNumber, AudioBufferList* outputData,
                    const AURenderPullInputBlock* pullInputBlock) const noexcept;

    // --- Parameters, state, presets (main queue) -------------------------------------------------------

    /// The unit's parameters, or none.
    virtual std::shared_ptr<AUParameterTree> parameterTree() const;
    virtual void setParameterTree(std::shared_ptr<AUParameterTree> tree);

    /// Everything needed to restore the unit: the base gives its component codes, its version and the
    /// value of every parameter of its tree (stateParametersKey); subclasses start from it and add keys.
    virtual std::optional<PlistDictionary> fullState() const;
    /// Restores a full state: the base sets each listed parameter its tree has (through the tree's
    /// hooks), held to the parameter's range; a value that is not a number is passed over. A state whose
    /// component codes name another component sets no parameters. None: nothing.
    /// Returns whether the whole state was taken: false when it belongs to another component or a part
    /// of it is damaged, so the caller can keep what it stored instead of the unit's defaults.
    virtual bool setFullState(const std::optional<PlistDictionary>& state);

    /// The base has none.
    virtual std::vector<AUAudioUnitPreset> factoryPresets() const;
    virtual std::optional<AUAudioUnitPreset> currentPreset() const;
    /// The base only records the preset; units with factory presets apply them.
    virtual void setCurrentPreset(const std::optional<AUAudioUnitPreset>& preset);

    // --- Classic face: properties, scoped parameters, render notifications -----------------------------

    /// The base knows no property (AUStatus::invalidProperty). Thread: main queue.
    virtual OSStatus getProperty(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement element,
                                 AudioUnitPropertyValue& value) const;
    virtual OSStatus setProperty(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement element,
                                 const AudioUnitPropertyValue& value);
    /// Registers `listener` for changes of `property`; returns a token for removal. Thread: any.
    std::uint64_t addPropertyListener(AudioUnitPropertyID property, AudioUnitPropertyListener listener);
    void removePropertyListener(std::uint64_t token);

    /// A parameter by id, scope and element. The base maps global-scope element 0 to the parameter of
    /// the tree whose address is the id. Thread: main queue.
    virtual OSStatus setParameter(AudioUnitParameterID parameter, AudioUnitScope scope, AudioUnitElement element,
                                  AUValue value);
    virtual OSStatus getParameter(AudioUnitParameterID parameter, AudioUnitScope scope, AudioUnitElement element,
                                  AUValue& value) const;

    static constexpr std::size_t maximumRenderNotifications = 4;
    /// Calls `callback` with `refCon` before and after every render of the unit; at most
    /// maximumRenderNotifications at once (AUStatus::invalidProperty beyond). Remove a notification
    /// only while the unit does not render, or the last render may still call it. Thread: main queue.
    OSStatus addRenderNotify(AURenderCallback callback, void* refCon);
    OSStatus removeRenderNotify(AURenderCallback callback, void* refCon);

protected:
    /// Tells the property's listeners. Thread: whichever changed the property.
    void propertyChanged(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement element);

private:
    using Constructor = std::function<std::shared_ptr<AudioUnit>(const AudioComponentDescription&,
                                                                 AudioComponentInstantiationOptions)>;
    static bool registerConstructor(const AudioComponentDescription& description, const std::string& name,
                                    std::uint32_t version, Constructor construct);
    void adoptComponent(const AudioComponent& component, AudioComponentInstantiationOptions options);

    AudioComponentDescription description_;
    std::string componentName_;
    std::string audioUnitName_;
    std::string manufacturerName_;
    std::uint32_t componentVersion_ = 0;
    bool loadedInProcess_;

    AUAudioUnitBusArray inputBusses_{AUAudioUnitBusType::input};
    AUAudioUnitBusArray outputBusses_{AUAudioUnitBusType::output};
    std::atomic<AUAudioFrameCount> maximumFramesToRender_{defaultMaximumFramesToRender};
    std::atomic<bool> shouldBypassEffect_{false};

    // Written on the main queue while no render call runs; read by render().
    std::atomic<bool> allocated_{false};
    AUAudioFrameCount allocatedMaximumFrames_ = 0;
    AUInternalRenderBlock renderBlock_;

    std::shared_ptr<AUParameterTree> parameterTree_;
    std::optional<AUAudioUnitPreset> currentPreset_;

    struct RenderNotification {
        std::atomic<AURenderCallback> callback{nullptr};
        std::atomic<void*> refCon{nullptr};
    };
    std::array<RenderNotification, maximumRenderNotifications> renderNotifications_;

    struct PropertyListeners;
    std::shared_ptr<PropertyListeners> propertyListeners_;
};

template <typename Unit>
bool AudioUnit::registerSubclass(const AudioComponentDescription& description, const std::string& name,
                                 std::uint32_t version) {
    static_assert(std::is_base_of_v<AudioUnit, Unit>, "registered classes derive from AudioUnit");
    return registerConstructor(description, name, version,
                               [](const AudioComponentDescription& d, AudioComponentInstantiationOptions o) {
                                   return std::shared_ptr<AudioUnit>(std::make_shared<Unit>(d, o));
                               });
}

}  // namespace fw
