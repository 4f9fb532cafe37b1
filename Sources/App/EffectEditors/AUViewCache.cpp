// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/EffectEditors/AUViewCache.hpp"

#include <map>
#include <typeinfo>
#include <vector>

#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/AUViewController.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw::AUViewCache {
namespace {

// Keyed by the unit's address; the weak reference tells whether that unit still lives, so an entry
// never serves a later unit that happens to reuse the address.
struct Cached {
    std::weak_ptr<AudioUnit> unit;
    std::shared_ptr<AUViewController> controller;
    Subscription closing;
};

std::map<const AudioUnit*, Cached>& cache() {
    static std::map<const AudioUnit*, Cached> entries;
    return entries;
}

std::map<const AudioUnit*, std::vector<Completion>>& pending() {
    static std::map<const AudioUnit*, std::vector<Completion>> lists;
    return lists;
}

OwnEditor& ownEditors() {
    static OwnEditor make;
    return make;
}

void forgetDeadUnits() {
    std::erase_if(cache(), [](const auto& entry) { return entry.second.unit.expired(); });
}

// Plug-ins that size their view but leave the preferred size empty still get a usable window.
void adoptFrameSize(AUViewController& controller) {
    if (controller.preferredContentSize().width >= 40) return;
    const auto frame = controller.viewFrameSize();
    if (frame.width >= 40 && frame.height >= 40) controller.setPreferredContentSize(frame);
}

void announceIfPromisedViewIsMissing(const std::shared_ptr<AudioUnitNode>& node, const std::string& title) {
    const AudioUnit& unit = *node->audioUnit();
    if (!unit.providesUserInterface() || !unit.isLoadedInProcess()) return;
    const auto& codes = unit.componentDescription();
    AudioUnitDescriptor descriptor;
    descriptor.name = title;
    descriptor.type = codes.componentType;
    descriptor.subType = codes.componentSubType;
    descriptor.manufacturer = codes.componentManufacturer;
    if (!descriptor.isThirdParty() || AudioUnitDescriptor::isForcedOutOfProcess(descriptor.id())) return;
    FWLog::info(FWLog::Category::engine,
                "Plugin-Oberfläche " + title + ": versprochen, aber nicht geliefert — lade out-of-process neu");
    AudioUnitDescriptor::forceOutOfProcess(descriptor.id());
    needsOutOfProcessReload()(node.get());
}

void delivered(const std::shared_ptr<AudioUnitNode>& node, const std::string& title,
               std::shared_ptr<AUViewController> controller) {
    const std::shared_ptr<AudioUnit>& unit = node->audioUnit();
    FWLog::info(FWLog::Category::engine, "Plugin-Oberfläche " + title + ": " +
                                             (controller ? controller->className() : "keine — generischer Editor"));
    if (controller) {
        adoptFrameSize(*controller);
        // A plug-in's interface that closed is finished: whoever asks next gets a new one.
        Subscription closing = controller->closed().connect([key = unit.get(), own = controller.get()] {
            if (auto it = cache().find(key); it != cache().end() && it->second.controller.get() == own)
                cache().erase(it);
        });
        cache()[unit.get()] = {unit, controller, std::move(closing)};
    } else {
        announceIfPromisedViewIsMissing(node, title);
    }
    auto waiting = std::move(pending()[unit.get()]);
    pending().erase(unit.get());
    for (auto& completion : waiting) completion(controller);
}

}  // namespace

void viewController(const std::shared_ptr<AudioUnitNode>& node, const std::string& title, Completion completion) {
    const std::shared_ptr<AudioUnit>& unit = node->audioUnit();
    forgetDeadUnits();
    if (auto it = cache().find(unit.get()); it != cache().end()) {
        completion(it->second.controller);
        return;
    }
    if (auto it = pending().find(unit.get()); it != pending().end()) {
        it->second.push_back(std::move(completion));
        return;
    }
    pending()[unit.get()].push_back(std::move(completion));
    if (auto own = ownEditors() ? ownEditors()(node) : nullptr) {
        delivered(node, title, std::move(own));
        return;
    }
    // The unit may answer on any thread; everything after runs on the main queue. The node stays alive
    // until its answer is handled, so the pending list is always closed.
    unit->requestViewController([node, title](std::shared_ptr<AUViewController> controller) {
        DispatchQueue::main().async(
            [node, title, controller = std::move(controller)]() mutable { delivered(node, title, std::move(controller)); });
    });
}

void setOwnEditors(OwnEditor make) { ownEditors() = std::move(make); }

Signal<AudioUnitNode*>& needsOutOfProcessReload() {
    static Signal<AudioUnitNode*> signal;
    return signal;
}

}  // namespace fw::AUViewCache
