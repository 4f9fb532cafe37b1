// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AudioUnits/AUError.hpp"
#include "AudioUnits/AUParameter.hpp"
#include "AudioUnits/AudioComponentManager.hpp"
#include "Foundation/Subscription.hpp"

namespace fw {

/// An installed plug-in, simulated: a component of any maker that tests and demos put into the
/// catalogue. It loads as asked — or fails, throws in its constructor, never answers, or answers with
/// nothing — and its units pass stereo audio through unchanged, at 48 kHz, with the parameters,
/// factory presets, latency and editor behaviour given here.
struct SimulatedPlugIn {
    enum class Load {
        succeeds,
        /// The component answers with SimulatedPlugIn::loadError().
        fails,
        /// The unit's constructor throws SimulatedPlugIn::constructionError().
        throwsInConstruction,
        /// The component never answers.
        neverCompletes,
        /// The component answers with neither a unit nor an error.
        deliversNothing,
    };

    enum class UserInterface {
        none,
        /// Announces an editor and delivers one.
        delivered,
        /// Announces an editor and then delivers none.
        promisedButNotDelivered,
    };

    struct Parameter {
        AUParameterInfo info;
        AUValue initialValue = 0;
    };

    struct Preset {
        std::string name;
        std::map<AUParameterAddress, AUValue> values;
    };

    AudioComponentDescription description;
    /// "<maker>: <effect>".
    std::string name;
    std::uint32_t version = 1;
    /// Further component types the catalogue lists it under (e.g. 'aumf' for an 'aufx' component).
    std::vector<std::uint32_t> alsoListedUnder;
    Load load = Load::succeeds;
    UserInterface userInterface = UserInterface::none;
    std::vector<Parameter> parameters;
    /// Numbered 0, 1, … in this order; choosing one as current preset sets its values.
    std::vector<Preset> factoryPresets;
    double latency = 0;
    /// What the catalogue reports: loadable in a sandboxed host, and the bundle it is installed from.
    bool sandboxSafe = false;
    std::string location;

    /// Puts the plug-in into the component catalogue until the returned token goes. Throws
    /// std::logic_error when a component with the same codes is registered already.
    static Subscription install(SimulatedPlugIn plugIn);

    static AUError loadError();
    static AUError constructionError();
};

}  // namespace fw
