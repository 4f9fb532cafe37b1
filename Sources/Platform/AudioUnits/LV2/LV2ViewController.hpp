// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "AudioUnits/AUParameterTree.hpp"
#include "AudioUnits/AUViewController.hpp"
#include "AudioUnits/LV2/LV2PlugIns.hpp"
#include "Foundation/RepeatingTimer.hpp"

namespace fw {

/// A plug-in's own X11 interface, loaded into this process and drawn into a window of ours that the
/// editor window or the drawer embeds (nativeWindow()). The interface talks to the unit's parameters
/// only, so it works the same for a plug-in run in process or out of process: what it writes goes
/// through the parameter tree, and whatever changed the control values since (automation, presets, the
/// sliders, the plug-in's output ports) reaches it through its port events on the next idle tick. Its
/// size follows the interface's requests, and it is told when the embedding resizes our window.
/// Thread: main queue for every member.
class LV2ViewController final : public AUViewController {
public:
    /// The unit's side: the plug-in, one value per port index, the tree that writes control inputs, and
    /// whatever keeps the values alive.
    struct Unit {
        std::shared_ptr<const LV2PlugInInfo> plugIn;
        std::atomic<float>* ports = nullptr;
        std::shared_ptr<AUParameterTree> tree;
        std::shared_ptr<const void> owner;
        double sampleRate = 48000;
    };

    /// Whether the plug-in's interface can be shown here: it has one of X11 and an X display is named.
    static bool canShow(const LV2PlugInInfo& plugIn);
    /// The interface, shown in a window of ours; null when it cannot be loaded or refuses to start.
    static std::shared_ptr<LV2ViewController> make(Unit unit);

    ~LV2ViewController() override;

    std::uint64_t nativeWindow() const override;
    Size viewFrameSize() const override;

    /// Hands the interface the port values that changed since the last tick, follows our window's
    /// size and lets the interface handle its events. A timer calls it 30 times a second.
    void idle();

private:
    struct Loaded;
    explicit LV2ViewController(Unit unit);
    bool load();
    void sendChangedPorts(bool all);

    Unit unit_;
    std::unique_ptr<Loaded> loaded_;
    std::vector<float> sent_;  // what the interface was last told, per port
    std::unique_ptr<RepeatingTimer> timer_;
};

}  // namespace fw
