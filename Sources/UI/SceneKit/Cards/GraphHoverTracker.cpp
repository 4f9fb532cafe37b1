// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/GraphHoverTracker.hpp"

#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

// Turns raw pointer entries and exits into a settled inside flag, reported through onChange_. Each
// exit from inside posts a delayed task to the main queue, stamped with the current
// exitGeneration_; a later entry, exit or removal raises that number, so the task finds a mismatch
// and does nothing. suspendedFlag is shared by all trackers and holds back entries only.
bool suspendedFlag = false;

}  // namespace

GraphHoverTracker::GraphHoverTracker(std::function<void(bool)> onChange)
    : onChange_(std::move(onChange)), self_(std::make_shared<GraphHoverTracker*>(this)) {}

GraphHoverTracker::~GraphHoverTracker() = default;

bool GraphHoverTracker::suspended() {
    return suspendedFlag;
}
void GraphHoverTracker::setSuspended(bool suspended) {
    suspendedFlag = suspended;
}

void GraphHoverTracker::pointerEntered() {
    // Raised before the suspended check, so a pointer that comes back during scrolling still
    // cancels its pending exit.
    ++exitGeneration_;  // a leaving still pending is void now
    if (isInside_ || suspendedFlag) return;
    isInside_ = true;
    if (onChange_) onChange_(true);
}

void GraphHoverTracker::pointerExited() {
    if (!isInside_) return;
    // A second exit within the delay voids the first task, so the 90 ms start again.
    const int generation = ++exitGeneration_;
    DispatchQueue::main().asyncAfter(exitDelay,
                                     [weak = std::weak_ptr<GraphHoverTracker*>(self_), generation] {
                                         const auto self = weak.lock();
                                         if (!self) return;
                                         GraphHoverTracker& tracker = **self;
                                         if (tracker.exitGeneration_ != generation || !tracker.isInside_)
                                             return;
                                         tracker.isInside_ = false;
                                         if (tracker.onChange_) tracker.onChange_(false);
                                     });
}

void GraphHoverTracker::removed() {
    if (!isInside_) return;
    ++exitGeneration_;
    isInside_ = false;
    if (onChange_) onChange_(false);
}

}  // namespace fw
