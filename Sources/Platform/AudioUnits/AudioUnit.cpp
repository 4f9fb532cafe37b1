// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/AudioUnit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "AudioUnits/AUError.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

// Components are made off the caller's thread, as the platform does; under virtual time the queue's
// work runs when a test advances the clock.
DispatchQueue& loaderQueue() {
    // A function-local static is built on first use, and the language makes that initialization
    // thread-safe, so instantiate() may be called from several threads at once and all of them
    // share this one queue.
    static DispatchQueue queue("design.kelvane.ferrowave.audiounits.loader");
    return queue;
}

}  // namespace

// The mutex guards both the counter and the map. Tokens only grow and the map is ordered by token,
// so listeners are walked in the order they were added. Counting starts at 1, so 0 is not handed
// out as a token.
struct AudioUnit::PropertyListeners {
    std::mutex mutex;
    std::uint64_t nextToken = 1;
    std::map<std::uint64_t, std::pair<AudioUnitPropertyID, AudioUnitPropertyListener>> entries;
};

// The description and the in-process flag set here are what the subclass passed on; for a unit
// made through instantiate(), adoptComponent() replaces both afterwards. The listener table is
// created here so that the property methods can use it without a null check.
AudioUnit::AudioUnit(const AudioComponentDescription& componentDescription,
                     AudioComponentInstantiationOptions options)
    : description_(componentDescription),
      loadedInProcess_(options != AudioComponentInstantiationOptions::loadOutOfProcess),
      propertyListeners_(std::make_shared<PropertyListeners>()) {}

AudioUnit::~AudioUnit() = default;

// Wraps a constructor that returns its unit directly in the completion style the component manager
// expects. The factory answers through `done` before it returns, on the thread that called it.
bool AudioUnit::registerConstructor(const AudioComponentDescription& description, const std::string& name,
                                    std::uint32_t version, Constructor construct) {
    return AudioComponentManager::shared().registerComponent(
        description, name, version,
        [construct = std::move(construct)](const AudioComponentDescription& d,
                                           AudioComponentInstantiationOptions o,
                                           const InstantiationCompletion& done) {
            // Declared outside the try block so that the successful `done` call can stand after
            // it. An exception thrown by the completion itself is then not mistaken for a failed
            // construction, which would call `done` a second time.
            std::shared_ptr<AudioUnit> unit;
            try {
                unit = construct(d, o);
            } catch (...) {
                done(nullptr, std::current_exception());
                return;
            }
            done(std::move(unit), nullptr);
        });
}

void AudioUnit::instantiate(const AudioComponentDescription& description,
                            AudioComponentInstantiationOptions options, InstantiationCompletion completion) {
    // Everything is captured by value, because the caller's description may be gone when the work
    // runs. The lookup also happens on the queue, so even a component that is not found is
    // reported through the queue rather than from inside the call.
    loaderQueue().async([description, options, completion = std::move(completion)] {
        auto registration = AudioComponentManager::shared().find(description);
        if (!registration) {
            completion(nullptr, std::make_exception_ptr(AUError::status(AUStatus::invalidComponentID)));
            return;
        }
        // A copy, which the callback below captures in turn: a component may answer long after
        // this block has finished and its locals are gone.
        const AudioComponent component = registration->component;
        registration->factory(
            component.audioComponentDescription, options,
            [component, options, completion](std::shared_ptr<AudioUnit> unit, std::exception_ptr error) {
                // The identity is filled in before the completion sees the unit, so the receiver
                // can read its names and version at once. A component that answered with an error
                // has no unit to fill in.
                if (unit) unit->adoptComponent(component, options);
                completion(std::move(unit), std::move(error));
            });
    });
}

// Runs after the subclass constructor has finished, so a constructor cannot rely on the names or
// the version. A manufacturer "Maker" and a name "Echo" give the component name "Maker: Echo".
void AudioUnit::adoptComponent(const AudioComponent& component, AudioComponentInstantiationOptions options) {
    description_ = component.audioComponentDescription;
    audioUnitName_ = component.name;
    manufacturerName_ = component.manufacturerName;
    componentName_ = component.manufacturerName + ": " + component.name;
    componentVersion_ = component.version;
    // The caller's options decide, whatever a subclass passed on to this class.
    loadedInProcess_ = options != AudioComponentInstantiationOptions::loadOutOfProcess;
}

bool AudioUnit::providesUserInterface() const {
    return false;
}

void AudioUnit::requestViewController(std::function<void(std::shared_ptr<AUViewController>)> completion) {
    completion(nullptr);
}

AUAudioUnitBusArray& AudioUnit::inputBusses() {
    return inputBusses_;
}

AUAudioUnitBusArray& AudioUnit::outputBusses() {
    return outputBusses_;
}

AUAudioFrameCount AudioUnit::maximumFramesToRender() const noexcept {
    // Relaxed order is enough because the number publishes no other data. The limit that render()
    // enforces is the separate copy taken at allocation.
    return maximumFramesToRender_.load(std::memory_order_relaxed);
}

void AudioUnit::setMaximumFramesToRender(AUAudioFrameCount frames) noexcept {
    maximumFramesToRender_.store(frames, std::memory_order_relaxed);
}

bool AudioUnit::canProcessInPlace() const {
    return false;
}

bool AudioUnit::shouldBypassEffect() const {
    return shouldBypassEffect_.load();
}

void AudioUnit::setShouldBypassEffect(bool bypass) {
    shouldBypassEffect_.store(bypass);
}

double AudioUnit::latency() const {
    return 0;
}

double AudioUnit::tailTime() const { return std::numeric_limits<double>::infinity(); }

void AudioUnit::allocateRenderResources() {
    // Read once, so that the value checked for zero and the limit stored below are the same number
    // even if the setting changes meanwhile.
    const AUAudioFrameCount frames = maximumFramesToRender();
    // Thrown before anything is modified, so an earlier allocation stays as it was.
    if (frames == 0) throw AUError::status(AUStatus::failedInitialization);
    // The flag falls before the block is replaced. If internalRenderBlock() throws, the unit
    // therefore stays unallocated and render() refuses to run.
    allocated_.store(false, std::memory_order_release);
    renderBlock_ = internalRenderBlock();
    allocatedMaximumFrames_ = frames;
    // The release store comes last and pairs with the acquire load in render(): a render thread
    // that sees true also sees the block and its frame limit. An empty block leaves the flag
    // false, so it is never called.
    allocated_.store(static_cast<bool>(renderBlock_), std::memory_order_release);
}

void AudioUnit::deallocateRenderResources() {
    // Lowering the flag turns away later render calls but does not wait for one in progress, which
    // is why the caller must keep the two from overlapping before the block is released.
    allocated_.store(false, std::memory_order_release);
    renderBlock_ = nullptr;
    allocatedMaximumFrames_ = 0;
}

OSStatus AudioUnit::render(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                           AUAudioFrameCount frameCount, std::int64_t outputBusNumber,
                           AudioBufferList* outputData,
                           const AURenderPullInputBlock* pullInputBlock) const noexcept {
    if (!allocated_.load(std::memory_order_acquire)) return AUStatus::uninitialized;
    // With 4096 frames allocated, a call for 4096 runs and one for 4097 is refused. Neither early
    // return reaches the notifications, so callbacks see only renders that really take place.
    if (frameCount > allocatedMaximumFrames_) return AUStatus::tooManyFramesToProcess;
    const auto bus = static_cast<std::uint32_t>(outputBusNumber);
    auto notify = [&](AudioUnitRenderActionFlags phase) {
        for (const RenderNotification& n : renderNotifications_) {
            // The callback is loaded before its refCon, the reverse of the order in which
            // addRenderNotify() stores them, so a callback seen here comes with the refCon it was
            // registered with.
            const AURenderCallback callback = n.callback.load(std::memory_order_acquire);
            if (!callback) continue;
            // Each callback gets its own copy of the flags with the phase added, so what it writes
            // there reaches neither the render block nor the caller. In the second round the copy
            // starts from the flags as the render block left them. Null flags count as 0.
            AudioUnitRenderActionFlags flags = (actionFlags ? *actionFlags : 0) | phase;
            callback(n.refCon.load(std::memory_order_acquire), &flags, timestamp, bus, frameCount, outputData);
        }
    };
    notify(AURenderAction::preRender);
    const OSStatus status = renderBlock_(actionFlags, timestamp, frameCount, outputBusNumber, outputData, nullptr,
                                         pullInputBlock);
    // Runs whatever status the block returned, so each pre-render call is matched by a post-render
    // call.
    notify(AURenderAction::postRender);
    return status;
}

std::shared_ptr<AUParameterTree> AudioUnit::parameterTree() const {
    return parameterTree_;
}

void AudioUnit::setParameterTree(std::shared_ptr<AUParameterTree> tree) {
    parameterTree_ = std::move(tree);
}

std::optional<PlistDictionary> AudioUnit::fullState() const {
    PlistDictionary state{
        {stateTypeKey, PlistValue(description_.componentType)},
        {stateSubTypeKey, PlistValue(description_.componentSubType)},
        {stateManufacturerKey, PlistValue(description_.componentManufacturer)},
        {stateVersionKey, PlistValue(componentVersion_)},
    };
    // Stored even when it stays empty, so a unit without a tree still saves a parameters entry. A
    // parameter at address 12 with value 0.5 is saved under the key "12".
    PlistDictionary parameters;
    if (const auto tree = parameterTree())
        for (const auto& parameter : tree->allParameters())
            parameters.insert_or_assign(std::to_string(parameter->address()), PlistValue(parameter->value()));
    state.emplace(stateParametersKey, PlistValue(std::move(parameters)));
    return state;
}

// The component codes are all compared before the first parameter is written, so a state from
// another component leaves the unit untouched.
bool AudioUnit::setFullState(const std::optional<PlistDictionary>& state) {
    if (!state) return true;
    // A state saved from another kind of unit would write its values to unrelated addresses.
    const std::pair<const char*, std::uint32_t> codes[] = {
        {stateTypeKey, description_.componentType},
        {stateSubTypeKey, description_.componentSubType},
        {stateManufacturerKey, description_.componentManufacturer}};
    for (const auto& [key, own] : codes) {
        const auto it = state->find(key);
        // A missing code is accepted; only one that is present and differs, or is not an integer,
        // rejects the state.
        if (it == state->end()) continue;
        const auto code = it->second.integer();
        // Compared in 64 bits, so a stored number too large for a 32-bit code cannot match by
        // being cut down.
        if (!code || *code != static_cast<std::int64_t>(own)) return false;
    }
    const auto tree = parameterTree();
    const auto values = state->find(stateParametersKey);
    if (values == state->end()) return true;
    if (!values->second.dictionary()) return false;
    if (!tree) return true;
    for (const auto& [key, value] : *values->second.dictionary()) {
        const auto address = parameterAddress(key);
        const auto number = value.number();
        // A stored value is held to its parameter's range, as its control holds it; one that is not a
        // number leaves the parameter as it is.
        if (!address || !number || std::isnan(*number)) continue;
        AUParameter* parameter = tree->parameterWithAddress(*address);
        if (!parameter) continue;
        const double low = parameter->minValue(), high = parameter->maxValue();
        // With a range of 0 to 1, a stored 1.5 sets 1. std::clamp is undefined when the lower
        // bound exceeds the upper one, so for such a range the number is passed on unclamped.
        parameter->setValue(static_cast<AUValue>(low <= high ? std::clamp(*number, low, high) : *number));
    }
    return true;
}

std::vector<AUAudioUnitPreset> AudioUnit::factoryPresets() const {
    return {};
}

std::optional<AUAudioUnitPreset> AudioUnit::currentPreset() const {
    return currentPreset_;
}

void AudioUnit::setCurrentPreset(const std::optional<AUAudioUnitPreset>& preset) {
    currentPreset_ = preset;
}

OSStatus AudioUnit::getProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, AudioUnitPropertyValue&) const {
    return AUStatus::invalidProperty;
}

OSStatus AudioUnit::setProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const AudioUnitPropertyValue&) {
    return AUStatus::invalidProperty;
}

std::uint64_t AudioUnit::addPropertyListener(AudioUnitPropertyID property, AudioUnitPropertyListener listener) {
    std::lock_guard lock(propertyListeners_->mutex);
    // Tokens are not reused, so a token kept after its removal cannot remove someone else's
    // listener.
    const std::uint64_t token = propertyListeners_->nextToken++;
    propertyListeners_->entries.emplace(token, std::make_pair(property, std::move(listener)));
    return token;
}

void AudioUnit::removePropertyListener(std::uint64_t token) {
    std::lock_guard lock(propertyListeners_->mutex);
    propertyListeners_->entries.erase(token);
}

void AudioUnit::propertyChanged(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement element) {
    // The matching listeners are copied under the lock and called after it is released. A listener
    // may therefore add or remove listeners without deadlocking on the mutex, but one removed
    // during the calls can still be called from this copy.
    std::vector<AudioUnitPropertyListener> due;
    {
        std::lock_guard lock(propertyListeners_->mutex);
        for (const auto& [token, entry] : propertyListeners_->entries)
            if (entry.first == property) due.push_back(entry.second);
    }
    for (const auto& listener : due) listener(property, scope, element);
}

// Scope is checked first, then element, then the parameter, so the status names the first
// mismatch. The value goes to the parameter as given; unlike setFullState(), this method does not
// clamp it.
OSStatus AudioUnit::setParameter(AudioUnitParameterID parameter, AudioUnitScope scope, AudioUnitElement element,
                                 AUValue value) {
    if (scope != AudioUnitScopes::global) return AUStatus::invalidScope;
    if (element != 0) return AUStatus::invalidElement;
    const auto tree = parameterTree();
    AUParameter* p = tree ? tree->parameterWithAddress(parameter) : nullptr;
    if (!p) return AUStatus::invalidParameter;
    p->setValue(value);
    return AUStatus::noErr;
}

// On any error `value` keeps what the caller had in it.
OSStatus AudioUnit::getParameter(AudioUnitParameterID parameter, AudioUnitScope scope, AudioUnitElement element,
                                 AUValue& value) const {
    if (scope != AudioUnitScopes::global) return AUStatus::invalidScope;
    if (element != 0) return AUStatus::invalidElement;
    const auto tree = parameterTree();
    const AUParameter* p = tree ? tree->parameterWithAddress(parameter) : nullptr;
    if (!p) return AUStatus::invalidParameter;
    value = p->value();
    return AUStatus::noErr;
}

// Takes the first free slot, a null callback marking a slot as free. The same pair may be added
// twice; it then fills two slots and is called twice in each phase.
OSStatus AudioUnit::addRenderNotify(AURenderCallback callback, void* refCon) {
    if (!callback) return AUStatus::invalidParameter;
    for (RenderNotification& n : renderNotifications_) {
        if (n.callback.load(std::memory_order_acquire)) continue;
        // The refCon goes in first, and storing the callback then publishes the slot. In the other
        // order a render could call the callback with a null refCon.
        n.refCon.store(refCon, std::memory_order_release);
        n.callback.store(callback, std::memory_order_release);
        return AUStatus::noErr;
    }
    return AUStatus::invalidProperty;
}

// Clears only the first slot that matches both callback and refCon, so a pair added twice must be
// removed twice.
OSStatus AudioUnit::removeRenderNotify(AURenderCallback callback, void* refCon) {
    for (RenderNotification& n : renderNotifications_) {
        if (n.callback.load(std::memory_order_acquire) != callback ||
            n.refCon.load(std::memory_order_acquire) != refCon)
            continue;
        // Clearing the callback frees the slot. A render that had already loaded it could still
        // call it, perhaps with the refCon already null, hence the rule that the unit must not be
        // rendering.
        n.callback.store(nullptr, std::memory_order_release);
        n.refCon.store(nullptr, std::memory_order_release);
        return AUStatus::noErr;
    }
    return AUStatus::invalidParameter;
}

}  // namespace fw
