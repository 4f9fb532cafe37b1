// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AudioUnits/AURenderTypes.hpp"

namespace fw {

/// The unit a parameter's value is given in (the platform's numbering).
enum class AudioUnitParameterUnit : std::uint32_t {
    generic = 0,
    indexed = 1,
    boolean = 2,
    percent = 3,
    seconds = 4,
    hertz = 8,
    cents = 9,
    decibels = 13,
    linearGain = 14,
    octaves = 21,
    milliseconds = 24,
    ratio = 25,
};

/// What a parameter is, fixed when it is created.
struct AUParameterInfo {
    std::string identifier;
    std::string name;
    AUParameterAddress address = 0;
    AUValue minValue = 0;
    AUValue maxValue = 1;
    AudioUnitParameterUnit unit = AudioUnitParameterUnit::generic;
    /// Shown after the value ("dB"); none for plain numbers.
    std::optional<std::string> unitName;
    bool readable = true;
    bool writable = true;
};

/// The address written as an unsigned decimal number ("42"), as full states and hosts name
/// parameters; none for anything else.
std::optional<AUParameterAddress> parameterAddress(std::string_view text);

class AUParameterTree;

/// One parameter of a unit. Made by AUParameterTree::createParameter and owned by its tree.
///
/// Values go through the tree's implementor hooks: setValue() hands the new value to the unit's
/// observer, which passes it on to its render state as a whole 32-bit atomic, and value() asks the
/// unit's provider, so the host always reads what the unit uses. Without hooks the parameter keeps
/// the value itself. Values are not clamped here; units clamp where they need to. Each value set is
/// then told to the hosts that observe the tree (AUParameterTree::observeValues).
class AUParameter {
public:
    explicit AUParameter(AUParameterInfo info);
    AUParameter(const AUParameter&) = delete;
    AUParameter& operator=(const AUParameter&) = delete;

    const std::string& identifier() const noexcept { return info_.identifier; }
    const std::string& displayName() const noexcept { return info_.name; }
    AUParameterAddress address() const noexcept { return info_.address; }
    AUValue minValue() const noexcept { return info_.minValue; }
    AUValue maxValue() const noexcept { return info_.maxValue; }
    AudioUnitParameterUnit unit() const noexcept { return info_.unit; }
    const std::optional<std::string>& unitName() const noexcept { return info_.unitName; }
    bool isReadable() const noexcept { return info_.readable; }
    bool isWritable() const noexcept { return info_.writable; }

    /// Thread: main queue.
    AUValue value() const;
    /// Thread: main queue.
    void setValue(AUValue value);

private:
    friend class AUParameterTree;

    struct Implementor {
        std::function<void(AUParameter&, AUValue)> observer;
        std::function<AUValue(const AUParameter&)> provider;
        /// The hosts following the values, by the number of their subscription.
        std::map<std::uint64_t, std::function<void(AUParameter&)>> hostObservers;
        std::uint64_t nextHostObserver = 0;
        void tellHosts(AUParameter& parameter) const;
    };

    AUParameterInfo info_;
    std::atomic<AUValue> value_{0};
    std::shared_ptr<Implementor> implementor_;
};

}  // namespace fw
