// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "AudioUnits/AudioComponent.hpp"
#include "Foundation/Json.hpp"

namespace fw {

class AudioUnit;

/// The 32-bit code of a four-character text, first character in the top byte ('aufx' → 0x61756678).
/// The text must be exactly four bytes; anything else is a programming error and throws
/// std::invalid_argument (a compile error in constant evaluation).
constexpr std::uint32_t fourCharCode(std::string_view text) {
    if (text.size() != 4) throw std::invalid_argument("fourCharCode needs exactly four characters");
    std::uint32_t code = 0;
    for (char c : text) code = code << 8 | static_cast<unsigned char>(c);
    return code;
}

/// Why an effect unit did not load. `description()` is the text shown to the user.
class AudioUnitError : public std::exception {
public:
    enum class Kind { instantiationFailed, skippedAfterCrash, safeMode };

    static AudioUnitError instantiationFailed(std::string name);
    static AudioUnitError skippedAfterCrash(std::string name);
    static AudioUnitError safeMode(std::string name);

    Kind kind() const noexcept { return kind_; }
    /// The unit's name.
    const std::string& name() const noexcept { return name_; }
    /// True for the two refusals: the filter stays in its chain, marked as not loaded.
    bool keepsSlot() const noexcept { return kind_ != Kind::instantiationFailed; }

    std::string description() const;
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const AudioUnitError& a, const AudioUnitError& b) {
        return a.kind_ == b.kind_ && a.name_ == b.name_;
    }

private:
    AudioUnitError(Kind kind, std::string name);

    Kind kind_;
    std::string name_;
    std::string description_;
};

/// The identity of an effect: which component to load, and the names to show for it. Stored in the
/// patch file with each filter, compared on all five fields.
struct AudioUnitDescriptor {
    std::string name;
    std::uint32_t type = 0;
    std::uint32_t subType = 0;
    std::uint32_t manufacturer = 0;
    std::string manufacturerName;

    /// User-defaults keys: load every foreign plug-in out of process (Boolean, default false), and the
    /// ids always loaded out of process (array of strings).
    static constexpr std::string_view outOfProcessDefaultsKey = "pluginsOutOfProcess";
    static constexpr std::string_view forcedOutOfProcessDefaultsKey = "pluginsForcedOutOfProcess";

    /// The platform's high-pass, voice-isolation and N-band EQ units (maker "Apple").
    static const AudioUnitDescriptor& highPass();
    static const AudioUnitDescriptor& voiceIsolation();
    static const AudioUnitDescriptor& parametricEQ();

    /// The manufacturer codes of the program's own built-in units.
    static const std::set<std::uint32_t>& ownManufacturers();

    /// The decimal codes of type, subtype and manufacturer joined by "-": the key of every per-plug-in
    /// list ("1635083896-1752195443-1634758764").
    std::string id() const;
    AudioComponentDescription componentDescription() const;
    /// True unless the maker is the platform ('appl') or the program itself: only such foreign units
    /// are refused in safe mode, skipped after a crash or loaded out of process.
    bool isThirdParty() const;
    /// Out of process for a foreign unit when "pluginsOutOfProcess" is on or its id is forced.
    /// Thread: any.
    AudioComponentInstantiationOptions instantiationOptions() const;
    bool isForcedOutOfProcess() const;

    /// Whether the forced list holds `id`. Thread: any.
    static bool isForcedOutOfProcess(const std::string& id);
    /// Appends `id` to the forced list unless it is there; the list only grows. Thread: any.
    static void forceOutOfProcess(const std::string& id);
    void forceOutOfProcess() const;

    /// Delivered by instantiate(): the unit, or the error — an AudioUnitError, or the platform's error
    /// unchanged.
    using InstantiateCompletion =
        std::function<void(std::shared_ptr<AudioUnit> unit, std::exception_ptr error)>;

    /// Loads the unit: refuses a foreign unit in safe mode or on the crash skip list, else instantiates
    /// it in or out of process and logs the load. `completion` runs on the main queue, exactly once —
    /// never, when the component never answers — and never before instantiate() returns.
    /// Thread: any.
    void instantiate(InstantiateCompletion completion) const;

    /// The installed effects ('aufx', then 'aumf'), each component once, sorted by maker name and name.
    /// Thread: any (may take a while; keep it off the main queue).
    static std::vector<AudioUnitDescriptor> installedEffects();

    friend bool operator==(const AudioUnitDescriptor&, const AudioUnitDescriptor&) = default;
};

/// JSON: {"name", "type", "subType", "manufacturer", "manufacturerName"}, codes as integers. Every key
/// is required; a missing key, a wrong type or a code outside 32 bits throws nlohmann::json::exception.
void to_json(Json& json, const AudioUnitDescriptor& descriptor);
void from_json(const Json& json, AudioUnitDescriptor& descriptor);

}  // namespace fw

template <>
struct std::hash<fw::AudioUnitDescriptor> {
    std::size_t operator()(const fw::AudioUnitDescriptor& d) const noexcept;
};
