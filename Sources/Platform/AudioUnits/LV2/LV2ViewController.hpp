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

/// A plug-in's own interface, loaded into this process. An X11 interface draws into a window of ours that
/// the editor window or the drawer embeds (nativeWindow()); an external one opens a window of its own,
/// shown and hidden through show() and hide(). The interface talks to the unit's parameters only, so it
/// works the same for a plug-in run in process or out of process: what it writes goes through the
/// parameter tree, and whatever changed the control values since (automation, presets, the sliders, the
/// plug-in's output ports) reaches it through its port events on the next idle tick. An X11 interface's
/// size follows its requests, and it is told when the embedding resizes our window.
/// Thread: main queue for every member.
class LV2ViewController final : public AUViewController, public std::enable_shared_from_this<LV2ViewController> {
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

    /// Whether the plug-in's interface can be shown here: it has one of X11 or an external one, and an
    /// X display is named.
    static bool canShow(const LV2PlugInInfo& plugIn);
    /// The interface, shown in a window of ours or ready to open its own; null when it cannot be loaded
    /// or refuses to start.
    static std::shared_ptr<LV2ViewController> make(Unit unit);

    ~LV2ViewController() override;

    std::uint64_t nativeWindow() const override;
    Size viewFrameSize() const override;

    bool showsOwnWindow() const override;
    void show() override;
    void hide() override;
    /// Closed once the interface asked to (its window closed by the user, or its idle said so); closed()
    /// is told after the tick that heard it, and the interface is cleaned up right after.
    bool isClosed() const override { return closing_; }

    /// Hands the interface the port values that changed since the last tick, follows our window's
    /// size and lets the interface handle its events. A timer calls it 30 times a second.
    void idle();

private:
    struct Loaded;
    explicit LV2ViewController(Unit unit);
    bool load();
    static bool makeWindow(Loaded& loaded);
    void idleEmbedded(Loaded& loaded);
    void sendChangedPorts(bool all);
    void announce(bool close);

    Unit unit_;
    std::unique_ptr<Loaded> loaded_;
    std::vector<float> sent_;  // what the interface was last told, per port
    std::unique_ptr<RepeatingTimer> timer_;
    bool closeAsked_ = false;
    bool closing_ = false;
};

}  // namespace fw
