// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/AirPlayReceivers.hpp"

#include "App/AirPlay/AirPlayTargetsModel.hpp"

namespace fw {
namespace {

// Adapts an AirPlayTargetsModel to the receiver list: the model's endpointsChanged is passed on as
// `changed`, and a read builds a new list holding just the device ID and name of each endpoint.
// Nothing is cached, so a listener of `changed` has to call receivers() again.
class ModelReceivers final : public AirPlayReceivers {
public:
    explicit ModelReceivers(AirPlayTargetsModel& model)
        : model_(model), subscription_(model.endpointsChanged.connect([this] { changed(); })) {}

    void start() override { model_.start(); }
    std::vector<Receiver> receivers() const override {
        std::vector<Receiver> list;
        for (const auto& endpoint : model_.endpoints())
            list.push_back({endpoint.info.deviceID, endpoint.info.name});
        return list;
    }

private:
    AirPlayTargetsModel& model_;
    Subscription subscription_;
};

}  // namespace

AirPlayReceivers& AirPlayReceivers::shared() {
    // Built on the first call and then kept, so all callers share one `changed`.
    static const auto receivers = of(AirPlayTargetsModel::shared());
    return *receivers;
}

std::unique_ptr<AirPlayReceivers> AirPlayReceivers::of(AirPlayTargetsModel& model) {
    return std::make_unique<ModelReceivers>(model);
}

}  // namespace fw
