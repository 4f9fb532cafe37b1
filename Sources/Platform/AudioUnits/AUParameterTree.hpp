// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "AudioUnits/AUParameter.hpp"
#include "Foundation/Subscription.hpp"

namespace fw {

/// The parameters of a unit, in the order the unit lists them, with the unit's implementor hooks.
/// A unit builds its tree and sets both hooks while it is constructed; hosts then read and write
/// values on the main queue.
class AUParameterTree {
public:
    static std::shared_ptr<AUParameter> createParameter(AUParameterInfo info);
    /// A tree of `children`; each parameter then reports through this tree's hooks.
    static std::shared_ptr<AUParameterTree> createTree(std::vector<std::shared_ptr<AUParameter>> children);

    explicit AUParameterTree(std::vector<std::shared_ptr<AUParameter>> children);
    AUParameterTree(const AUParameterTree&) = delete;
    AUParameterTree& operator=(const AUParameterTree&) = delete;

    /// The first parameter with `address`, or null.
    AUParameter* parameterWithAddress(AUParameterAddress address) const noexcept;
    const std::vector<std::shared_ptr<AUParameter>>& allParameters() const noexcept { return children_; }

    /// Called with each value a host sets. Thread: set while the unit is built.
    void setImplementorValueObserver(std::function<void(AUParameter&, AUValue)> observer);
    /// Asked for each value a host reads. Thread: set while the unit is built.
    void setImplementorValueProvider(std::function<AUValue(const AUParameter&)> provider);

    /// A host follows the values: `observer` is called with each parameter set through this tree (by
    /// whoever set it), and with every parameter when the unit announces new values, until the returned
    /// subscription goes. Thread: main queue.
    [[nodiscard]] Subscription observeValues(std::function<void(AUParameter&)> observer);
    /// For a unit whose values changed without going through its parameters (a state or preset of its
    /// own): tells the observers of every parameter. Thread: main queue.
    void announceValues();

private:
    std::vector<std::shared_ptr<AUParameter>> children_;
    std::shared_ptr<AUParameter::Implementor> implementor_;
};

}  // namespace fw
