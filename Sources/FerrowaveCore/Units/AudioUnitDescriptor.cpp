// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <atomic>
#include <limits>

#include "AudioUnits/AudioComponentManager.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "AudioUnits/LV2/LV2HostedUnit.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Units/BuiltIn/AirwindowsAU.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "FerrowaveCore/Units/BuiltIn/DenoiseUnit.hpp"
#include "FerrowaveCore/Units/MakerName.hpp"
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Hashing.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

// --- JSON --------------------------------------------------------------------------------------------------

std::uint32_t codeFrom(const Json& json, const char* key) {
    const Json& value = json.at(key);
    // The value is compared as 64 bits before it is narrowed, so 4294967296 is rejected and does
    // not wrap to 0. Negative numbers and fractions fail the first test.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    throw Json::type_error::create(302, fmt::format("\"{}\" is not an unsigned 32-bit integer", key), &value);
}

// An absent key reads as an empty list, so callers need no case for a list that was never written.
std::vector<std::string> stringList(std::string_view key) {
    return UserDefaults::standard().stringArrayValue(key).value_or(std::vector<std::string>{});
}

// The subtype must be exactly four bytes, or fourCharCode throws when the descriptor is first
// built.
AudioUnitDescriptor appleUnit(const char* name, std::string_view subType) {
    return {name, fourCharCode("aufx"), fourCharCode(subType), fourCharCode("appl"), "Apple"};
}

}  // namespace

// --- AudioUnitError ----------------------------------------------------------------------------------------

AudioUnitError::AudioUnitError(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {
    // what() hands out a pointer, so the text has to live in the object; description() returns a
    // fresh string on each call. The body runs after kind_ and name_ are set, which description()
    // reads.
    description_ = description();
}

AudioUnitError AudioUnitError::instantiationFailed(std::string name) {
    return {Kind::instantiationFailed, std::move(name)};
}

AudioUnitError AudioUnitError::skippedAfterCrash(std::string name) {
    return {Kind::skippedAfterCrash, std::move(name)};
}

AudioUnitError AudioUnitError::safeMode(std::string name) {
    return {Kind::safeMode, std::move(name)};
}

std::string AudioUnitError::description() const {
    switch (kind_) {
        case Kind::instantiationFailed: return "Filter ließ sich nicht laden: " + name_;
        case Kind::skippedAfterCrash:
            return localizedFormat(
                "%s hat Ferrowave beim letzten Start zum Absturz gebracht und wurde übersprungen. "
                "Zum erneuten Versuch den Filter neu hinzufügen.",
                name_);
        case Kind::safeMode:
            return localizedFormat(
                "Abgesicherter Modus: %s wurde nicht geladen. Normal neu starten, um Fremd-Plugins wieder zu "
                "laden.",
                name_);
    }
    // Reached only for a kind outside the enumeration.
    return {};
}

// --- AudioUnitDescriptor -----------------------------------------------------------------------------------

const AudioUnitDescriptor& AudioUnitDescriptor::highPass() {
    // Built on the first call and shared from then on, so callers may keep the reference. The
    // other two platform units and ownManufacturers() work the same way.
    static const AudioUnitDescriptor descriptor = appleUnit("High-Pass", "hpas");
    return descriptor;
}

const AudioUnitDescriptor& AudioUnitDescriptor::voiceIsolation() {
    static const AudioUnitDescriptor descriptor = appleUnit("Voice Isolation", "vois");
    return descriptor;
}

const AudioUnitDescriptor& AudioUnitDescriptor::parametricEQ() {
    static const AudioUnitDescriptor descriptor = appleUnit("N-Band EQ", "nbeq");
    return descriptor;
}

const std::set<std::uint32_t>& AudioUnitDescriptor::ownManufacturers() {
    // isThirdParty() relies on this set: a built-in unit whose maker code is not in it would be
    // treated as foreign and could be refused or skipped.
    static const std::set<std::uint32_t> codes{fourCharCode(EqualizerAU::manufacturerCode),
                                               fourCharCode(SpectralDenoiseAU::manufacturerCode),
                                               fourCharCode(AirwindowsAU::manufacturerCode)};
    return codes;
}

std::string AudioUnitDescriptor::id() const {
    // Names are left out, so a plug-in that changes its display name keeps its entries in the
    // lists keyed by this id. Changing the format would orphan the ids already stored in the user
    // defaults.
    return fmt::format("{}-{}-{}", type, subType, manufacturer);
}

AudioComponentDescription AudioUnitDescriptor::componentDescription() const {
    return {type, subType, manufacturer, 0, 0};
}

bool AudioUnitDescriptor::isThirdParty() const {
    if (manufacturer == AudioComponentCode::appleManufacturer) return false;
    const auto& own = ownManufacturers();
    return own.empty() || !own.contains(manufacturer);
}

AudioComponentInstantiationOptions AudioUnitDescriptor::instantiationOptions() const {
    // The foreign test comes first, so the platform's and the program's own units load with no
    // options whatever the settings say. The settings are read on each call, so a change takes
    // effect at the next load.
    const bool outOfProcess =
        isThirdParty() && (UserDefaults::standard().boolValue(outOfProcessDefaultsKey).value_or(false) ||
                           isForcedOutOfProcess());
    return outOfProcess ? AudioComponentInstantiationOptions::loadOutOfProcess
                        : AudioComponentInstantiationOptions::none;
}

bool AudioUnitDescriptor::isForcedOutOfProcess() const {
    return isForcedOutOfProcess(id());
}

bool AudioUnitDescriptor::isForcedOutOfProcess(const std::string& id) {
    const auto forced = stringList(forcedOutOfProcessDefaultsKey);
    return std::find(forced.begin(), forced.end(), id) != forced.end();
}

void AudioUnitDescriptor::forceOutOfProcess(const std::string& id) {
    auto forced = stringList(forcedOutOfProcessDefaultsKey);
    // A known id returns early, which keeps the list free of duplicates and spares the write and
    // the flush.
    if (std::find(forced.begin(), forced.end(), id) != forced.end()) return;
    forced.push_back(id);
    UserDefaults::standard().set(forcedOutOfProcessDefaultsKey,
                                 PlistValue(PlistArray(forced.begin(), forced.end())));
    // A crash guard's verdict: on disk at once, the next crash may come soon.
    UserDefaults::standard().flush();
}

void AudioUnitDescriptor::forceOutOfProcess() const {
    forceOutOfProcess(id());
}

// The refusals are decided here, before the component is touched; otherwise the answer arrives
// through the callback given to AudioUnit::instantiate. Both ways end in `deliver`.
void AudioUnitDescriptor::instantiate(InstantiateCompletion completion) const {
    // Goes through the main queue even for an immediate refusal, so the caller sees the same
    // asynchronous order in every case. The completion is copied into each queued block, since
    // `deliver` itself may be gone by the time the block runs.
    auto deliver = [completion = std::move(completion)](std::shared_ptr<AudioUnit> unit,
                                                        std::exception_ptr error) {
        DispatchQueue::main().async(
            [completion, unit = std::move(unit), error = std::move(error)] { completion(unit, error); });
    };
    const bool foreign = isThirdParty();
    // Tested before the skip list, so in safe mode a foreign unit that is also on that list
    // reports safeMode.
    if (foreign && PluginCrashGuard::safeModeThisLaunch()) {
        deliver(nullptr, std::make_exception_ptr(AudioUnitError::safeMode(name)));
        return;
    }
    if (foreign && PluginCrashGuard::isSkipped(id())) {
        deliver(nullptr, std::make_exception_ptr(AudioUnitError::skippedAfterCrash(name)));
        return;
    }
    // Taken before the request, so the logged duration covers the whole load up to the answer.
    const MonoTime started = Clock::now();
    // A plug-in may answer more than once; the caller hears only the first answer.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    AudioUnit::instantiate(
        componentDescription(), instantiationOptions(),
        [descriptor = *this, foreign, started, answered, deliver](std::shared_ptr<AudioUnit> unit,
                                                                  std::exception_ptr error) {
            // exchange returns the previous value: the first answer sees false and goes on, later
            // ones see true and stop. Being atomic, it also holds when two answers arrive on
            // different threads.
            if (answered->exchange(true)) return;
            // The platform's error is passed on as it is. If there is none, one is made here, so a
            // null unit always comes with an error.
            if (!unit) {
                deliver(nullptr, error ? error
                                       : std::make_exception_ptr(
                                             AudioUnitError::instantiationFailed(descriptor.name)));
                return;
            }
            // The guard is told before the unit is delivered, so the mark is set by the time the
            // caller can use the unit.
            if (foreign && unit->isLoadedInProcess()) PluginCrashGuard::setThirdPartyLoadedInProcess();
            // Only a foreign unit in its own process gets this listener. It holds copies of the id
            // and name and no reference to the unit, so it stays valid after this callback and
            // does not keep the unit alive.
            if (foreign && !unit->isLoadedInProcess())
                unit->addPropertyListener(
                    AudioUnitProperty::outOfProcessHostFailed,
                    [id = descriptor.id(), name = descriptor.name](AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
                        // The crash is recorded when the host process fails, and the verdict
                        // decides which outcome the log announces: skipped at the next load, or
                        // run out of process from now on.
                        const bool skipped = PluginCrashGuard::recordHostCrash(id) == PluginCrashGuard::Verdict::skipped;
                        FWLog::info(FWLog::Category::engine,
                                    "Plug-in-Prozess ausgefallen: " + name +
                                        (skipped ? " — wird beim nächsten Laden übersprungen"
                                                 : " — läuft künftig außerhalb des Prozesses"));
                    });
            FWLog::info(
                FWLog::Category::engine,
                fmt::format(
                    "Filter geladen: {} [{}] {}{}{}", descriptor.name, makerName(descriptor),
                    unit->isLoadedInProcess() ? "in-process" : "out-of-process",
                    fmt::sprintf(", %.2f s", toSeconds(Clock::now() - started)),
                    unit->providesUserInterface() ? ", eigene Oberfläche" : ", ohne eigene Oberfläche"));
            // Moves the unit away, so this has to come after the log call that still reads it.
            deliver(std::move(unit), nullptr);
        });
}

std::vector<AudioUnitDescriptor> AudioUnitDescriptor::installedEffects() {
    std::vector<AudioUnitDescriptor> effects;
    // Holds ids, not names, so two components that share a name but differ in a code are both
    // kept.
    std::set<std::string> seen;
    for (std::uint32_t type : {AudioComponentCode::effect, AudioComponentCode::musicEffect}) {
        for (const AudioComponent& component :
             AudioComponentManager::shared().components({type, 0, 0, 0, 0})) {
            const AudioComponentDescription& d = component.audioComponentDescription;
            AudioUnitDescriptor descriptor{component.name, d.componentType, d.componentSubType,
                                           d.componentManufacturer, component.manufacturerName};
            // A component listed under both types keeps its first place.
            if (seen.insert(descriptor.id()).second) effects.push_back(std::move(descriptor));
        }
    }
    // By maker, then by name. Makers that differ only in case count as one maker, which keeps the
    // comparison a strict weak order (sorting with anything less is undefined).
    std::stable_sort(
        effects.begin(), effects.end(), [](const AudioUnitDescriptor& a, const AudioUnitDescriptor& b) {
            // The name decides only when the makers compare equal. Entries equal in both keep
            // their listing order, because the sort is stable.
            if (const int maker = localizedCaseInsensitiveCompare(a.manufacturerName, b.manufacturerName); maker != 0)
                return maker < 0;
            return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
        });
    return effects;
}

// The keys must stay the same as those from_json reads, as it requires all five.
void to_json(Json& json, const AudioUnitDescriptor& descriptor) {
    json = Json::object();
    json["name"] = descriptor.name;
    json["type"] = descriptor.type;
    json["subType"] = descriptor.subType;
    json["manufacturer"] = descriptor.manufacturer;
    json["manufacturerName"] = descriptor.manufacturerName;
}

void from_json(const Json& json, AudioUnitDescriptor& descriptor) {
    // The new value is built completely before it is assigned, so if a key is missing or wrong,
    // the exception leaves `descriptor` as it was.
    descriptor = AudioUnitDescriptor{JsonCoding::required<std::string>(json, "name"), codeFrom(json, "type"),
                                     codeFrom(json, "subType"), codeFrom(json, "manufacturer"),
                                     JsonCoding::required<std::string>(json, "manufacturerName")};
}

}  // namespace fw

// Covers the same five fields as operator==, so equal descriptors have equal hashes. A field
// dropped from the comparison must be dropped here too, or unordered containers would miss equal
// entries.
std::size_t std::hash<fw::AudioUnitDescriptor>::operator()(const fw::AudioUnitDescriptor& d) const noexcept {
    std::size_t seed = std::hash<std::string>{}(d.name);
    fw::hashCombine(seed, d.type);
    fw::hashCombine(seed, d.subType);
    fw::hashCombine(seed, d.manufacturer);
    fw::hashCombine(seed, d.manufacturerName);
    return seed;
}
