// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "AudioUnits/AUParameterTree.hpp"
#include "AudioUnits/AudioUnit.hpp"

namespace fw::test {

/// A unit to edit: the parameters it is given, private data beside them in its full state ("blob"),
/// factory presets, and an editor of its own only when one is set. Renders nothing.
class EditableUnit : public AudioUnit {
public:
    explicit EditableUnit(AudioComponentDescription codes = {fourCC("aufx"), fourCC("edit"), fourCC("Test")},
                          std::vector<AUParameterInfo> parameters = {})
        : AudioUnit(codes, AudioComponentInstantiationOptions::none) {
        // With no parameters the function returns before any tree is set, so the unit keeps
        // whatever AudioUnit starts with instead of getting an empty tree.
        if (parameters.empty()) return;
        std::vector<std::shared_ptr<AUParameter>> children;
        for (auto& info : parameters) children.push_back(AUParameterTree::createParameter(std::move(info)));
        setParameterTree(AUParameterTree::createTree(std::move(children)));
    }

    std::optional<PlistDictionary> fullState() const override {
        auto state = AudioUnit::fullState();
        // The key is written only for a non-empty blob, so a state without "blob" stands for empty
        // private data; setFullState() reads it back that way.
        if (state && !blob.empty()) (*state)["blob"] = PlistValue(blob);
        return state;
    }
    bool setFullState(const std::optional<PlistDictionary>& state) override {
        const bool taken = AudioUnit::setFullState(state);
        ++fullStatesSet;
        // Cleared before the state is looked at, so that nullopt, or a state without data under
        // "blob", leaves no bytes from an earlier state behind.
        blob.clear();
        if (!state) return taken;
        if (auto it = state->find("blob"); it != state->end() && it->second.data()) blob = *it->second.data();
        return taken;
    }

    std::vector<AUAudioUnitPreset> factoryPresets() const override { return factory; }

    bool providesUserInterface() const override { return promisesView; }
    void requestViewController(std::function<void(std::shared_ptr<AUViewController>)> completion) override {
        // The request stays open until the test calls deliverView(), which lets a test act between
        // the request and its answer.
        ++viewRequests;
        answers.push_back(std::move(completion));
    }
    /// Answers the oldest open view request.
    void deliverView(std::shared_ptr<AUViewController> controller) {
        // Needs at least one open request, since front() of an empty vector is undefined. The
        // completion leaves the list before it runs, so it may request another view without
        // disturbing the erase.
        auto completion = std::move(answers.front());
        answers.erase(answers.begin());
        completion(std::move(controller));
    }

    AUInternalRenderBlock internalRenderBlock() override {
        return [](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, std::int64_t,
                  AudioBufferList*, const AURenderEvent*, const AURenderPullInputBlock*) -> OSStatus { return 0; };
    }

    PlistData blob;
    std::vector<AUAudioUnitPreset> factory;
    bool promisesView = false;
    int viewRequests = 0;
    // Counts every setFullState() call, including those with nullopt and those AudioUnit turns
    // down.
    int fullStatesSet = 0;
    std::vector<std::function<void(std::shared_ptr<AUViewController>)>> answers;
};

inline AUParameterInfo parameterInfo(AUParameterAddress address, std::string name, AUValue min, AUValue max,
                                     std::optional<std::string> unitName = std::nullopt) {
    AUParameterInfo info;
    // The identifier is copied from the name first; the next line moves the string away.
    info.identifier = name;
    info.name = std::move(name);
    info.address = address;
    info.minValue = min;
    info.maxValue = max;
    info.unitName = std::move(unitName);
    return info;
}

}  // namespace fw::test
