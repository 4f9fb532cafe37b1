// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AudioUnits/AudioComponent.hpp"

namespace fw {

class AudioUnit;

/// The components known to this process and their factories: the platform's component manager.
/// Thread: any (one internal mutex; factories are called outside it).
class AudioComponentManager {
public:
    /// Delivers a new unit, or the error that prevented it, from any thread. A factory that never
    /// calls it leaves the instantiation hanging, like a plug-in that never answers.
    using InstantiationCompletion =
        std::function<void(std::shared_ptr<AudioUnit> unit, std::exception_ptr error)>;
    /// Makes one unit of a registered component: receives the component's own description and the
    /// options the caller asked for.
    using Factory =
        std::function<void(const AudioComponentDescription& description,
                           AudioComponentInstantiationOptions options, InstantiationCompletion done)>;

    struct Registration {
        AudioComponent component;
        Factory factory;
    };

    static AudioComponentManager& shared();

    /// The components that `query` matches, in registration order. A component is also listed for a
    /// query whose type is one of its further catalogue types; its description keeps its own type.
    std::vector<AudioComponent> components(const AudioComponentDescription& query) const;

    /// The first registered component that `query` matches, with its factory.
    std::optional<Registration> find(const AudioComponentDescription& query) const;

    /// Registers a component under `name` ("<maker>: <effect>"). Components are registered once per
    /// type, subtype and manufacturer: a second registration is refused (false) and the first stays.
    /// `alsoListedUnder` holds further component types under which the catalogue lists it.
    bool registerComponent(const AudioComponentDescription& description, const std::string& name,
                           std::uint32_t version, Factory factory,
                           std::vector<std::uint32_t> alsoListedUnder = {}, AudioComponentDetails details = {});

    /// Removes the component with this type, subtype and manufacturer (simulated plug-ins use this
    /// to leave the catalogue); units made from it stay valid.
    void unregisterComponent(const AudioComponentDescription& description);

private:
    struct Entry {
        Registration registration;
        std::vector<std::uint32_t> alsoListedUnder;
    };

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace fw
