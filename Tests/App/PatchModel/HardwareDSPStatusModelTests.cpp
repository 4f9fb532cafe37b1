// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/PatchModel/HardwareDSPStatusModel.hpp"

namespace fw {
namespace {

using Link = DSPLinkState::Case;

DSPParameterState failedWrite(std::string error) {
    return DSPParameterState{.confirmed = DSPValue(false), .lastError = std::move(error)};
}

TEST(HardwareDSPStatusModel, MirrorsTheControllerFromConstructionOn) {
    auto controller = std::make_shared<ShureMV7Controller>();
    controller->publish(MV7State{.inputGainDB = 12}, DSPLinkState{Link::disconnected},
                        {{{"standard.limiter"}, failedWrite("b")}, {{"standard.inputMute"}, failedWrite("a")}});
    HardwareDSPStatusModel model(controller);

    // Made observing, with the link started and the state read.
    ASSERT_TRUE(model.observerID());
    EXPECT_TRUE(controller->isTransportStarted());
    EXPECT_EQ(model.status().linkState, DSPLinkState{Link::discovering});
    EXPECT_EQ(model.status().adapterID, "shure.mv7");
    EXPECT_EQ(model.state().inputGainDB, 12);
    EXPECT_EQ(model.writeError(), "a");  // the first in text order

    int states = 0, statuses = 0, errors = 0;
    const auto s1 = model.stateChanged.connect([&](const auto&) { ++states; });
    const auto s2 = model.statusChanged.connect([&](const auto&) { ++statuses; });
    const auto s3 = model.writeErrorChanged.connect([&](const auto&) { ++errors; });
    controller->publish(MV7State{.ready = true, .inputGainDB = 12}, DSPLinkState{Link::ready}, {});
    EXPECT_TRUE(model.state().ready);
    EXPECT_EQ(model.status().linkState, DSPLinkState{Link::ready});
    EXPECT_EQ(model.writeError(), std::nullopt);
    model.sync();  // nothing new: nothing published
    EXPECT_EQ(states + statuses + errors, 3);

    controller->publish(MV7State{}, DSPLinkState::failed("weg"), {});
    EXPECT_EQ(model.status().linkState, DSPLinkState::failed("weg"));
    EXPECT_NE(model.status().linkState, DSPLinkState::failed("anders"));
}

TEST(HardwareDSPStatusModel, StopsObservingOnceAndIsForgottenByTheController) {
    auto controller = std::make_shared<ShureMV7Controller>();
    auto model = std::make_unique<HardwareDSPStatusModel>(controller);
    int seen = 0;
    const auto watch = model->stateChanged.connect([&](const auto&) { ++seen; });
    model->stopObserving();
    model->stopObserving();
    EXPECT_EQ(model->observerID(), std::nullopt);
    controller->publish(MV7State{.inputMuted = true}, DSPLinkState{}, {});
    EXPECT_EQ(seen, 0);
    EXPECT_FALSE(model->state().inputMuted);

    // A model dropped while still registered leaves a callback that finds it gone.
    auto dropped = std::make_unique<HardwareDSPStatusModel>(controller);
    dropped.reset();
    controller->publish(MV7State{.limiter = true}, DSPLinkState{}, {});
    EXPECT_TRUE(controller->connect());
}

}  // namespace
}  // namespace fw
