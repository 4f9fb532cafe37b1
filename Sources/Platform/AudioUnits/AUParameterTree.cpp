// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/AUParameterTree.hpp"

namespace fw {

// Ties a unit's parameters to one shared implementor object that holds the unit's hooks and the
// hosts' observers. The constructor hands each parameter a pointer to it, so hooks set afterwards
// still reach parameters handed out earlier. Observers added through observeValues are told by
// announceValues, one parameter at a time in list order.
std::shared_ptr<AUParameter> AUParameterTree::createParameter(AUParameterInfo info) {
    return std::make_shared<AUParameter>(std::move(info));
}

std::shared_ptr<AUParameterTree> AUParameterTree::createTree(
    std::vector<std::shared_ptr<AUParameter>> children) {
    return std::make_shared<AUParameterTree>(std::move(children));
}

AUParameterTree::AUParameterTree(std::vector<std::shared_ptr<AUParameter>> children)
    : children_(std::move(children)), implementor_(std::make_shared<AUParameter::Implementor>()) {
    // The hooks live in one shared object, so a parameter a host keeps stays valid after the tree goes.
    for (const auto& parameter : children_) parameter->implementor_ = implementor_;
}

AUParameter* AUParameterTree::parameterWithAddress(AUParameterAddress address) const noexcept {
    // The pointer is borrowed: the parameter stays owned by the list.
    for (const auto& parameter : children_)
        if (parameter->address() == address) return parameter.get();
    return nullptr;
}

Subscription AUParameterTree::observeValues(std::function<void(AUParameter&)> observer) {
    // A fresh number per call lets a subscription erase its own observer and no other.
    const std::uint64_t id = implementor_->nextHostObserver++;
    implementor_->hostObservers.emplace(id, std::move(observer));
    // The weak pointer keeps a leftover subscription from holding the hooks alive; once they are
    // gone, ending it does nothing.
    return Subscription([weak = std::weak_ptr<AUParameter::Implementor>(implementor_), id] {
        if (const auto implementor = weak.lock()) implementor->hostObservers.erase(id);
    });
}

void AUParameterTree::announceValues() {
    for (const auto& parameter : children_) implementor_->tellHosts(*parameter);
}

void AUParameterTree::setImplementorValueObserver(std::function<void(AUParameter&, AUValue)> observer) {
    implementor_->observer = std::move(observer);
}

void AUParameterTree::setImplementorValueProvider(std::function<AUValue(const AUParameter&)> provider) {
    implementor_->provider = std::move(provider);
}

}  // namespace fw
